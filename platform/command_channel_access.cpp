/*
 * Keeps a table from command key to grants and decides from it whether a page may make a call.
 * `for_application` fills the table through `grant`; `check` only reads it and takes no lock, so
 * granting must be over before threads check.
 */
#include "platform/command_channel_access.h"

#include "platform/command_channel.h"

#include <algorithm>
#include <fmt/core.h>

namespace platform {

// Grants for one key add up: a second one widens access and does not replace the first.
void CommandAccess::grant(std::string command_key, CommandGrant grant)
{
    m_grants[std::move(command_key)].push_back(std::move(grant));
}

CommandAccess CommandAccess::for_application(std::span<std::string_view const> app_commands, std::span<std::string_view const> windows)
{
    CommandGrant const local { .context = ExecutionContext::Local, .windows = { windows.begin(), windows.end() } };
    CommandAccess access;
    access.grant(std::string(kListenCommand), local);
    access.grant(std::string(kUnlistenCommand), local);
    for (auto command : app_commands)
        access.grant(std::string(command), local);
    return access;
}

ErrorOr<void> CommandAccess::check(std::string_view command, std::string_view window_label, ExecutionContext origin) const
{
    auto it = m_grants.find(command);
    if (it == m_grants.end())
        return std::unexpected(Error::message(command_not_found_text(command)));
    // One grant must match both context and window. With a single local grant for "main", a local
    // call from "main" passes, a local one from "about" gets the window text, and a remote one
    // gets the remote text.
    bool const allowed = std::ranges::any_of(it->second, [&](CommandGrant const& grant) {
        return grant.context == origin && std::ranges::find(grant.windows, window_label) != grant.windows.end();
    });
    if (!allowed) {
        if (origin == ExecutionContext::Remote)
            return std::unexpected(Error::message(fmt::format("command {} is not allowed from a remote page", command)));
        return std::unexpected(Error::message(fmt::format("command {} is not allowed on window \"{}\"", command, window_label)));
    }
    return {};
}

}
