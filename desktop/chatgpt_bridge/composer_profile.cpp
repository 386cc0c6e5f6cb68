/*
 * Sets the model and effort on the chat page and remembers for which page document that was done.
 * Each choice is widened into a list of accepted labels, which the script receives as JSON. The
 * bridge stores a document marker after a successful run; before a first message it compares that
 * marker with the current page and runs the script again only when they differ. Choosing a new
 * profile clears the marker first, so a failure part-way leaves the choice pending.
 */
#include "desktop/chatgpt_bridge/composer_profile.h"

#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/chatgpt_bridge/page_script_sources.h"
#include "desktop/chatgpt_bridge/page_script_text.h"
#include "desktop/chatgpt_bridge/window_minimize.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"

#include <array>
#include <fmt/format.h>

namespace desktop {

namespace {

// One row of a label table: the name the bridge uses and up to two alternatives.
struct LabelNames {
    std::string_view label;
    std::array<std::string_view, 2> others;
};

// The other names of a label, as the page may show them; unused slots are
// empty.
constexpr std::array<LabelNames, 2> kModelNames { {
    { "GPT-5.6 Sol", { "5.6 Sol", {} } },
    { "GPT-5.5", { "5.5", {} } },
} };
constexpr std::array<LabelNames, 4> kEffortNames { {
    { "极速", { "Instant", {} } },
    { "中", { "Medium", {} } },
    { "高", { "High", {} } },
    { "极高", { "Extra High", "Very High" } },
} };

template<std::size_t N>
std::vector<std::string> label_list(std::string_view label, std::array<LabelNames, N> const& table)
{
    // The label itself is put in before the table is searched, so an unknown label still gives a
    // list of one. "极高" gives "极高", "Extra High", "Very High"; "GPT-5.5" gives "GPT-5.5", "5.5".
    // The match is exact, including case.
    std::vector<std::string> list { std::string(label) };
    for (auto const& names : table) {
        if (names.label != label)
            continue;
        for (auto other : names.others) {
            if (!other.empty())
                list.emplace_back(other);
        }
    }
    return list;
}

nlohmann::json json_list(std::vector<std::string> const& labels) { return nlohmann::json(labels); }

}

std::vector<std::string> model_label_list(std::string_view model_label) { return label_list(model_label, kModelNames); }

std::vector<std::string> effort_label_list(std::string_view effort_label) { return label_list(effort_label, kEffortNames); }

std::string composer_profile_script(std::string_view model_label, std::string_view effort_label, ChatGptPageWaits const& waits)
{
    // The wait is filled in as a bare number of milliseconds, the labels as script literals of
    // JSON arrays.
    return fill_placeholders(page_script_sources::composer_profile(), {
                                                                          { "__PROFILE_WAIT_MS__", std::to_string(waits.profile_step.count()) },
                                                                          { "__MODEL_LABELS__", page_literal(json_list(model_label_list(model_label))) },
                                                                          { "__EFFORT_LABELS__", page_literal(json_list(effort_label_list(effort_label))) },
                                                                      });
}

Result<void> apply_composer_profile_script(CdpClient& client, std::string_view session_id, std::string_view model_label,
    std::string_view effort_label, Deadline deadline, CancelQuery const& cancelled, ChatGptPageWaits const& waits)
{
    TRY(ensure_not_cancelled(cancelled));
    auto const script = composer_profile_script(model_label, effort_label, waits);
    // The evaluation takes an event handler, but nothing the page emits meanwhile matters here.
    CdpEventHandler const ignore_events = [](nlohmann::json const&) {};
    auto const value = TRY(client.evaluate_with_event_handler(session_id, script, deadline, cancelled, ignore_events));
    // Anything but a boolean true, including a missing "ok", is treated as not confirmed.
    if (bool_member(value, "ok") != true)
        return std::unexpected(std::string("ChatGPT 页面没有确认新的模型配置。"));
    return {};
}

Result<void> ChatGptBridge::ensure_profile_before_first_message(CdpClient& client, std::string_view session_id,
    Deadline deadline, CancelQuery const& cancelled)
{
    TRY(ensure_not_cancelled(cancelled));
    // Once a message has been sent the profile is left alone, whatever document the page shows.
    if (message_sent)
        return {};
    auto const marker = TRY(page_document_marker(client, session_id, deadline));
    // An equal marker means that the profile was already applied to this very document. An unset
    // marker never equals a fetched one, so the script runs.
    if (profile_marker == marker)
        return {};
    // On failure the stored marker keeps its old value, so the next call tries again.
    if (auto applied = apply_composer_profile_script(client, session_id, model_label, effort_label, deadline, cancelled, config.page_waits); !applied)
        return std::unexpected(fmt::format("初始化 ChatGPT 配置“{} / {}”失败：{}", model_label, effort_label, applied.error()));
    // Read again after the script rather than reusing the earlier value, so the stored marker is
    // that of the document present once the profile is set.
    profile_marker = TRY(page_document_marker(client, session_id, deadline));
    return {};
}

Result<std::string> ChatGptBridge::apply_profile(ChatGptModel model, ChatGptReasoningEffort effort)
{
    // The new choice stays even when a step below fails, so the next
    // refinement applies it before its first message.
    model_label = label(model);
    effort_label = label(effort);
    // Both fields must be cleared: a leftover marker or a set message_sent would make
    // ensure_profile_before_first_message return without applying the new choice.
    profile_marker.reset();
    message_sent = false;

    // One deadline covers the whole sequence, from connecting to the last marker read; the steps
    // do not get a time-out each.
    auto const deadline = std::chrono::steady_clock::now() + config.timeout;
    auto client = TRY(connect_cancellable(deadline, config.debug, {}));
    auto const session = TRY(attach_chatgpt_page(client, config.site.host, start_page(), deadline));
    TRY(prepare_project_conversation(client, session, deadline, {}));
    TRY(dismiss_history_rate_limit_dialog(client, session, deadline));
    // The composer must be ready before the script runs, since the script works through the
    // composer's own picker.
    TRY(wait_for_composer(client, session, deadline, {}));
    if (auto applied = apply_composer_profile_script(client, session, model_label, effort_label, deadline, {}, config.page_waits); !applied)
        return std::unexpected(fmt::format("应用 ChatGPT 配置“{} / {}”失败：{}", model_label, effort_label, applied.error()));
    // The window stays up in debug mode, and a headless browser has none to minimize. A failure
    // here does not undo the applied profile.
    if (!config.debug && headless != true)
        (void)minimize_chatgpt_window(client, config.site.host, deadline, {});
    // Stored last, so it is set only after the script has confirmed the profile.
    profile_marker = TRY(page_document_marker(client, session, deadline));
    return fmt::format("ChatGPT 配置已应用：{} / {}。专用浏览器重启后会在首条整理前自动确认一次。", model_label, effort_label);
}

}
