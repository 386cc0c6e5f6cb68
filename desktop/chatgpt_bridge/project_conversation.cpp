/*
 * Decides whether the page's current project conversation can be continued or a new one must be
 * opened. The page's address and its count of user messages are read first, then weighed with the
 * turn count and start time that the bridge keeps between calls. A conversation outside the
 * project, out of turns or too old is left by navigating to the project's address and waiting for
 * the composer.
 */
#include "desktop/chatgpt_bridge/project_conversation.h"

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <limits>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* kUserMessageCount = "document.querySelectorAll('[data-message-author-role=\"user\"]').length";

// A count the page reported; anything but a non-negative integer is 0,
// and a count beyond 32 bits stays at the largest.
std::uint32_t page_count(nlohmann::json const& value)
{
    std::uint64_t count = 0;
    if (value.is_number_unsigned())
        count = value.get<std::uint64_t>();
    else if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        count = static_cast<std::uint64_t>(value.get<std::int64_t>());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}

std::string_view project_prefix(std::string_view project_url)
{
    constexpr std::string_view suffix = "/project";
    // "a/b/project" becomes "a/b"; an address without that ending is used whole.
    if (project_url.ends_with(suffix))
        project_url.remove_suffix(suffix.size());
    return project_url;
}

bool page_in_project(std::string_view href, std::string_view project_url) { return href.starts_with(project_prefix(project_url)); }

Result<bool> ChatGptBridge::prepare_project_conversation(CdpClient& client, std::string_view session_id, Deadline deadline,
    CancelQuery const& cancelled)
{
    TRY(ensure_not_cancelled(cancelled));
    // False means that no project is configured, and the page has not been touched.
    if (!config.project_url)
        return false;

    auto const href = TRY(client.evaluate(session_id, "location.href", deadline));
    bool const in_project = page_in_project(href.is_string() ? href.get_ref<std::string const&>() : std::string_view(), *config.project_url);
    std::uint32_t count = 0;
    if (in_project)
        count = page_count(TRY(client.evaluate(session_id, kUserMessageCount, deadline)));
    // The larger count wins: with 3 stored and 5 on the page it becomes 5, and a limit of 5 then
    // forces a new conversation. Outside the project the count is 0, so the stored value stays.
    conversation_turns = std::max(conversation_turns, count);

    bool const turns_left = conversation_turns < config.max_conversation_turns;
    if (in_project && turns_left) {
        auto const now = Clock::now();
        // No start time is known yet, so the conversation's age is counted from now and it is
        // continued.
        if (!conversation_started) {
            conversation_started = now;
            return true;
        }
        if (now - *conversation_started < config.conversation_ttl)
            return true;
    }

    // A new conversation: the project's own page, once its composer shows.
    TRY(ensure_not_cancelled(cancelled));
    TRY(client.command(session_id, "Page.navigate", { { "url", *config.project_url } }, deadline));
    TRY(ensure_not_cancelled(cancelled));
    TRY(wait_until_composer_ready(client, session_id, deadline, cancelled, "进入 Zorvane ChatGPT 项目超时。"));
    // Reset only after the composer shows. If the navigation or the wait fails, the old count and
    // start time remain, so a conversation that had used up its turns is not taken for a fresh one
    // on the next call.
    conversation_turns = 0;
    conversation_started = Clock::now();
    return true;
}

}
