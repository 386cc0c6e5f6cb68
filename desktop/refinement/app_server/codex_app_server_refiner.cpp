// The refinement half of the app-server refiner: the checks, the attempts
// with the Spark fallback, and the wait for the turn's end.
#include "desktop/refinement/app_server/codex_app_server_refiner.h"

#include "desktop/refinement/app_server/json_members.h"
#include "desktop/refinement/app_server/turn_events.h"
#include "desktop/refinement/refinable_text.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/refiner_error.h"

#include <fmt/format.h>

namespace desktop {

// The text check and a broken lock return early and leave the child alone. Any failure after that,
// an unusable answer included, stops the child while the lock is still held.
Result<RefinerResult, RefinerError> CodexAppServerRefiner::refine(RefinementRequest const& request)
{
    if (auto checked = check_refinable_text(request.text); !checked)
        return std::unexpected(std::move(checked.error()));

    auto guard = m_process.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup("Codex 进程锁已损坏。"));
    auto& slot = **guard;
    // Taken after the lock, so time spent queueing behind another refinement is not charged to
    // this one. With a 60-second time-out, a first attempt that uses 50 seconds leaves the
    // fallback 10.
    auto const deadline = std::chrono::steady_clock::now() + m_timeout;

    // The lambda gathers the early returns of TRY and of the attempts into one result, so a single
    // cleanup after it covers them.
    auto result = [&]() -> Result<RefinerResult, RefinerError> {
        TRY(ensure_started(slot, deadline));
        RefinementAttempt const chosen { .effort = request.codex_effort, .model = request.codex_model, .speed = request.codex_speed };
        auto first = run_attempt(*slot, request, chosen, deadline);
        if (first)
            return RefinerResult { .text = std::move(*first), .model = chosen.model, .model_fallback = false };
        // Only a quota error earns a second attempt, and not when Spark was the chosen model,
        // since that would ask the same model again.
        if (first.error().kind() != RefinerError::Kind::Quota || chosen.model == kSparkFallbackAttempt.model)
            return std::unexpected(std::move(first.error()));
        auto second = run_attempt(*slot, request, kSparkFallbackAttempt, deadline);
        if (second)
            return RefinerResult { .text = std::move(*second), .model = kSparkFallbackAttempt.model, .model_fallback = true };
        // The kind becomes Engine even if the fallback hit a quota too; both texts are kept.
        return std::unexpected(RefinerError::engine(fmt::format("主模型额度不可用（{}）；Codex Spark 回退失败：{}", first.error().message(), second.error().display_text())));
    }();
    // Whatever failed, the next refinement starts a clean child.
    if (!result)
        stop_process(std::exchange(slot, std::nullopt));
    return result;
}

Result<std::string, RefinerError> CodexAppServerRefiner::run_attempt(AppServerProcess& process, RefinementRequest const& request, RefinementAttempt attempt, Deadline deadline)
{
    auto thread = TRY(this->request(process, "thread/start", thread_start_params(m_config.cwd), deadline));
    // Points into `thread`, which has to stay alive until the unsubscribe below has used the id.
    auto const* thread_id = string_member(thread, "thread", "id");
    if (!thread_id)
        return std::unexpected(RefinerError::protocol("Codex thread/start 响应缺少 thread.id。"));

    // Keeps a failed turn/start or wait from returning past the unsubscribe, as the thread is open
    // from here on.
    auto result = [&]() -> Result<std::string, RefinerError> {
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

// The loop has no limit of its own: it ends by an outcome from TurnEvents or by an error of
// `receive_event`, the time-out among them. Events that came before the turn/start reply were put
// back by `request`, so they are read here too.
Result<std::string, RefinerError> CodexAppServerRefiner::wait_for_turn(AppServerProcess& process, std::string_view thread_id, std::string_view turn_id, std::string_view request_text, Deadline deadline)
{
    TurnEvents turn(thread_id, turn_id, request_text);
    for (;;) {
        auto message = TRY(receive_event(process, deadline));
        if (auto outcome = turn.on_message(message))
            return std::move(*outcome);
    }
}

}
