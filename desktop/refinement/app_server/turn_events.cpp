/*
 * Folds the messages that arrive during one turn into a single outcome. `on_message` takes them in
 * arrival order: errors and finished agent messages only update the two remembered fields, and the
 * turn's completion weighs those against what the completion itself carries. The remembered values
 * belong to one turn, so each turn needs its own TurnEvents.
 */
#include "desktop/refinement/app_server/turn_events.h"

#include "desktop/refinement/app_server/app_server_errors.h"
#include "desktop/refinement/app_server/json_members.h"
#include "desktop/refinement/app_server/refinement_turn.h"
#include "desktop/refinement/refiner_error.h"

#include <fmt/format.h>

namespace desktop {

using core::json::JsonValue;

namespace {

// The text of the last agent message among a completed turn's items.
std::optional<std::string> last_agent_message(JsonValue const& params)
{
    auto const* items = member(params, "turn", "items");
    auto const* elements = items ? items->as_array() : nullptr;
    if (!elements)
        return std::nullopt;
    // Walks backwards, so the first match is the latest message; items of another type or without
    // a string `text` are passed over.
    for (auto item = elements->rbegin(); item != elements->rend(); ++item) {
        auto const* type = string_member(*item, "type");
        auto const* text = string_member(*item, "text");
        if (type && *type == "agentMessage" && text)
            return *text;
    }
    return std::nullopt;
}

}

TurnEvents::TurnEvents(std::string_view thread_id, std::string_view turn_id, std::string_view request_text)
    : m_thread_id(thread_id)
    , m_turn_id(turn_id)
    , m_request_text(request_text)
{
}

std::optional<Result<std::string, RefinerError>> TurnEvents::on_message(JsonValue const& message)
{
    auto const* method = string_member(message, "method");
    // Stands in for missing `params`, so the lookups below need no separate check and simply find
    // nothing.
    JsonValue const null_params;
    auto const* params_member = message.find("params");
    JsonValue const& params = params_member ? *params_member : null_params;

    auto const* thread = string_member(params, "threadId");
    bool const thread_matches = thread && *thread == m_thread_id;
    auto const* turn = string_member(params, "turnId");
    // A message without a `turnId` counts as this turn's; only a different id rules it out.
    bool const turn_matches = !turn || *turn == m_turn_id;

    // An error notification does not end the turn, it is only kept in case the turn fails. A later
    // one replaces it, and one without an `error` member clears it.
    if (method && *method == "error" && thread_matches && turn_matches) {
        auto const* error = params.find("error");
        m_remembered_error = error ? std::optional(*error) : std::nullopt;
    } else if (method && *method == "item/completed" && thread_matches && turn_matches) {
        auto const* type = string_member(params, "item", "type");
        auto const* text = string_member(params, "item", "text");
        // Each later agent message overwrites the earlier one, so the last to finish becomes the
        // answer.
        if (type && *type == "agentMessage" && text)
            m_remembered_text = *text;
    } else if (method && *method == "turn/completed" && thread_matches) {
        auto const* status_text = string_member(params, "turn", "status");
        // A completion without a readable status is handled as a failure, not as a success.
        std::string const status = status_text ? *status_text : "failed";
        // The list of items is consulted only when no agent message was remembered on the way.
        if (!m_remembered_text)
            m_remembered_text = last_agent_message(params);
        if (status == "completed") {
            if (!m_remembered_text)
                return std::unexpected(RefinerError::protocol("Codex 完成了整理，但没有返回文字。"));
            return parse_structured_text(*m_remembered_text, m_request_text);
        }
        // The completion's own error goes first; a JSON null there means none, and the remembered
        // notification is tried next.
        auto const* turn_error = member(params, "turn", "error");
        if (turn_error && !turn_error->is_null())
            return std::unexpected(refiner_error_from_value(*turn_error));
        if (m_remembered_error)
            return std::unexpected(refiner_error_from_value(*m_remembered_error));
        return std::unexpected(RefinerError::engine(fmt::format("Codex turn 结束状态为 {}", status)));
    } else if (method && message.find("id")) {
        return std::unexpected(RefinerError::protocol(fmt::format("Codex 在文字整理期间请求了客户端工具：{}", *method)));
    }
    return std::nullopt;
}

}
