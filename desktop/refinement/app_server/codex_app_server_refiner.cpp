// The refinement half of the app-server refiner: the checks, the attempts
// with the Spark fallback, and the wait for the turn's end.
#include "desktop/refinement/app_server/codex_app_server_refiner.h"

#include "desktop/refinement/app_server/app_server_errors.h"
#include "desktop/refinement/refinable_text.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// `value` followed down `keys`, or null.
template<typename... Keys>
JsonValue const* member(JsonValue const& value, Keys... keys)
{
    JsonValue const* current = &value;
    ((current = current ? current->find(keys) : nullptr), ...);
    return current;
}

template<typename... Keys>
std::string const* string_member(JsonValue const& value, Keys... keys)
{
    auto const* found = member(value, keys...);
    return found ? found->as_string() : nullptr;
}

// The text of the last agent message among a completed turn's items.
std::optional<std::string> last_agent_message(JsonValue const& params)
{
    auto const* items = member(params, "turn", "items");
    auto const* elements = items ? items->as_array() : nullptr;
    if (!elements)
        return std::nullopt;
    for (auto item = elements->rbegin(); item != elements->rend(); ++item) {
        auto const* type = string_member(*item, "type");
        auto const* text = string_member(*item, "text");
        if (type && *type == "agentMessage" && text)
            return *text;
    }
    return std::nullopt;
}

}

RefinerResultOr<RefinerResult> CodexAppServerRefiner::refine(RefinementRequest const& request)
{
    if (auto checked = check_refinable_text(request.text); !checked)
        return std::unexpected(std::move(checked.error()));

    auto guard = m_process.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup("Codex 进程锁已损坏。"));
    auto& slot = **guard;
    auto const deadline = std::chrono::steady_clock::now() + m_timeout;

    auto result = [&]() -> RefinerResultOr<RefinerResult> {
        TRY(ensure_started(slot, deadline));
        RefinementAttempt const chosen { .effort = request.codex_effort, .model = request.codex_model, .speed = request.codex_speed };
        auto first = run_attempt(*slot, request, chosen, deadline);
        if (first)
            return RefinerResult { .text = std::move(*first), .model = chosen.model, .model_fallback = false };
        if (first.error().kind() != RefinerError::Kind::Quota || chosen.model == kSparkFallbackAttempt.model)
            return std::unexpected(std::move(first.error()));
        auto second = run_attempt(*slot, request, kSparkFallbackAttempt, deadline);
        if (second)
            return RefinerResult { .text = std::move(*second), .model = kSparkFallbackAttempt.model, .model_fallback = true };
        return std::unexpected(RefinerError::engine(fmt::format("主模型额度不可用（{}）；Codex Spark 回退失败：{}", first.error().message(), second.error().display_text())));
    }();
    // Whatever failed, the next refinement starts a clean child.
    if (!result)
        stop_process(std::exchange(slot, std::nullopt));
    return result;
}

RefinerResultOr<std::string> CodexAppServerRefiner::run_attempt(AppServerProcess& process, RefinementRequest const& request, RefinementAttempt attempt, Deadline deadline)
{
    auto thread = TRY(this->request(process, "thread/start", thread_start_params(m_config.cwd), deadline));
    auto const* thread_id = string_member(thread, "thread", "id");
    if (!thread_id)
        return std::unexpected(RefinerError::protocol("Codex thread/start 响应缺少 thread.id。"));

    auto result = [&]() -> RefinerResultOr<std::string> {
        auto turn = TRY(this->request(process, "turn/start", turn_start_params(*thread_id, request, attempt), deadline));
        auto const* turn_id = string_member(turn, "turn", "id");
        if (!turn_id)
            return std::unexpected(RefinerError::protocol("Codex turn/start 响应缺少 turn.id。"));
        return wait_for_turn(process, *thread_id, *turn_id, request.text, deadline);
    }();
    // Its outcome changes nothing; after the deadline nothing is sent.
    (void)this->request(process, "thread/unsubscribe", { { "threadId", *thread_id } }, deadline);
    return result;
}

RefinerResultOr<std::string> CodexAppServerRefiner::wait_for_turn(AppServerProcess& process, std::string_view thread_id, std::string_view turn_id, std::string_view request_text, Deadline deadline)
{
    std::optional<JsonValue> remembered_error;
    std::optional<std::string> remembered_text;
    for (;;) {
        auto message = TRY(receive_event(process, deadline));
        auto const* method = string_member(message, "method");
        JsonValue const null_params;
        auto const* params_member = message.find("params");
        JsonValue const& params = params_member ? *params_member : null_params;

        auto const* thread = string_member(params, "threadId");
        bool const thread_matches = thread && *thread == thread_id;
        auto const* turn = string_member(params, "turnId");
        bool const turn_matches = !turn || *turn == turn_id;

        if (method && *method == "error" && thread_matches && turn_matches) {
            auto const* error = params.find("error");
            remembered_error = error ? std::optional(*error) : std::nullopt;
        } else if (method && *method == "item/completed" && thread_matches && turn_matches) {
            auto const* type = string_member(params, "item", "type");
            auto const* text = string_member(params, "item", "text");
            if (type && *type == "agentMessage" && text)
                remembered_text = *text;
        } else if (method && *method == "turn/completed" && thread_matches) {
            auto const* status_text = string_member(params, "turn", "status");
            std::string const status = status_text ? *status_text : "failed";
            if (!remembered_text)
                remembered_text = last_agent_message(params);
            if (status == "completed") {
                if (!remembered_text)
                    return std::unexpected(RefinerError::protocol("Codex 完成了整理，但没有返回文字。"));
                return parse_structured_text(*remembered_text, request_text);
            }
            auto const* turn_error = member(params, "turn", "error");
            if (turn_error && !turn_error->is_null())
                return std::unexpected(refiner_error_from_value(*turn_error));
            if (remembered_error)
                return std::unexpected(refiner_error_from_value(*remembered_error));
            return std::unexpected(RefinerError::engine(fmt::format("Codex turn 结束状态为 {}", status)));
        } else if (method && message.find("id")) {
            return std::unexpected(RefinerError::protocol(fmt::format("Codex 在文字整理期间请求了客户端工具：{}", *method)));
        }
    }
}

}
