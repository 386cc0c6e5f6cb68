/*
 * Reads one argument out of a command's JSON and converts it to the type the command needs. The
 * typed readers share one template, which separates a key that is absent from a value that does
 * not convert and builds a message naming command and key for each. The state lookup is separate
 * and asks the shell's managed state instead of the JSON.
 */
#include "desktop/commands/command_args.h"

#include "core/json_reader.h"
#include "desktop/records/result.h"
#include "desktop/repository/json_records.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

template<typename T>
Result<T> read_argument(nlohmann::json const& args, std::string_view command, std::string_view key)
{
    auto const found = args.is_object() ? args.find(key) : args.end();
    // Arguments that are no object count as lacking the key: a null payload read for `id` gives
    // "missing required key id", not "invalid args".
    if (!args.is_object() || found == args.end())
        return std::unexpected(missing_argument_text(command, key));
    auto value = core::json::from_value<T>(*found);
    if (!value)
        return std::unexpected(invalid_argument_text(command, key, value.error().text()));
    return std::move(*value);
}

}

std::string missing_argument_text(std::string_view command, std::string_view key)
{
    return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Result<std::string> string_argument(nlohmann::json const& args, std::string_view command, std::string_view key)
{
    return read_argument<std::string>(args, command, key);
}

Result<Settings> settings_argument(nlohmann::json const& args, std::string_view command, std::string_view key)
{
    return read_argument<Settings>(args, command, key);
}

Result<std::shared_ptr<AppState>> state_argument(platform::Shell& app, std::string_view command)
{
    auto state = app.managed_state().get<AppState>();
    if (!state)
        return std::unexpected(platform::ManagedState::missing_text("state", command));
    return state;
}

}
