// The cancel of a running dictation: the request, which only flips the
// phase, announces itself and starts a thread, and that thread's body.
//
// The thread carries the generation of the dictation it cancels and
// changes nothing once another generation holds the phase word: a cancel
// thread that waited for the Host lock while the stop ended and the next
// dictation began leaves that dictation's capture, status, phase, Escape
// and shortcut state alone. It takes the `active_capture`, Host and
// `shortcut_coordinator` locks one after another, never two at once, and
// checks the generation under each as it takes it. The phase, Escape and
// `stop_pending` are reset under the Host lock, where the generation cannot
// change (a start begins a new one only under that lock); the status is
// emitted after them, so a window that sees the cancelled status can start
// the next dictation at once.

#include "core/sys.h"
#include "core/thread.h"
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/dictation/dictation_end.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/result.h"
#include "desktop/records/refiner_options.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/app_state.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// The capture, when it is this dictation's; the lock is released before
// the capture is discarded (that joins the live task).
std::optional<ActiveCapture> take_capture_of(AppState& state, DictationGeneration generation)
{
    auto guard = state.active_capture.lock();
    if (!guard || !**guard || (**guard)->generation != generation)
        return std::nullopt;
    return std::exchange(**guard, std::nullopt);
}

// The hold key forgotten, so its release sends nothing; only while no
// later dictation has begun. A press that comes first is forgotten with it,
// as it would be under any other lock: presses take this lock alone.
void forget_held_key(AppState& state, DictationGeneration generation)
{
    auto coordinator = state.shortcut_coordinator.lock();
    if (coordinator && state.dictation_phase.belongs_to(generation))
        (*coordinator)->reset();
}

// The dictation's end that holds whatever else happened: the phase, Escape
// and a claimed stop. With the Host lock held (or poisoned, when no start
// can begin a generation either); the Host's flags are the cancelled
// status's, or the stop's that cleared them.
void end_cancelled_dictation(platform::Shell& app, AppState& state, DictationGeneration generation)
{
    end_dictation(app, state.dictation_phase, generation, nullptr);
    state.stop_pending->store(false, std::memory_order_release);
}

}

Result<void, core::Error> start_cancel_thread(platform::Shell& app, DictationGeneration generation)
{
    auto thread = core::start_named_thread(
        kCancelThreadName,
        [shell = app.weak_from_this(), generation] {
            auto held = shell.lock();
            if (!held)
                return;
            if (auto state = held->managed_state().get<AppState>())
                cancel_active_dictation(*held, *state, generation);
        },
        { .detached = core::Detached::Yes });
    if (!thread)
        return std::unexpected(std::move(thread).error());
    return {};
}

Result<void> request_dictation_cancel(platform::Shell& app, AppState& state, CancelThreadStarter const& start_thread)
{
    auto const request = state.dictation_phase.request_cancel();
    switch (request.outcome) {
    case CancelRequest::Outcome::AlreadyRequested:
        return {};
    case CancelRequest::Outcome::Refused:
        return std::unexpected("当前没有可以取消的听写。");
    case CancelRequest::Outcome::Accepted:
        break;
    }
    (void)app.emit(kCancelRequestedEvent, platform::PageJson(nullptr));
    if (auto started = start_thread(app, request.generation); !started) {
        state.dictation_phase.swap(request.generation, DictationPhase::CancelRequested, DictationPhase::Active);
        return std::unexpected(fmt::format("无法启动取消任务：{}", core::sys::os_error_text(started.error())));
    }
    return {};
}

Result<void> request_dictation_cancel(platform::Shell& app, AppState& state)
{
    return request_dictation_cancel(app, state, start_cancel_thread);
}

void cancel_active_dictation(platform::Shell& app, AppState& state, DictationGeneration generation)
{
    // The microphone and the live recognition stop before anything waits
    // for the Host lock, which a stop may hold for long.
    if (auto capture = take_capture_of(state, generation))
        ActiveCapture::cancel(std::move(*capture));

    // The completion step may be inside the ChatGPT refiner holding the
    // Host lock; its cancel is called without any lock of ours.
    if (state.dictation_phase.belongs_to(generation)) {
        if (auto* chatgpt = state.refinement_pipeline.find(TextRefinerProvider::ChatGptWeb))
            chatgpt->cancel_active();
    }

    bool current = false;
    auto const shown = change_host(app, state.host, [&](Host& host) {
        current = state.dictation_phase.belongs_to(generation);
        if (!current)
            return HostChange::Kept;
        // A stop or completion step that saw the request has shown the
        // cancelled status already and cleared the offer.
        bool const show = host.cancel_available;
        if (show)
            apply_cancelled_dictation_status(host);
        end_cancelled_dictation(app, state, generation);
        return show ? HostChange::Changed : HostChange::Kept;
    });
    if (!shown) {
        current = state.dictation_phase.belongs_to(generation);
        if (current)
            end_cancelled_dictation(app, state, generation);
    }
    if (!current)
        return;
    // After the Host lock is let go: the shortcut coordinator is never
    // taken together with it.
    forget_held_key(state, generation);
}

}
