#include "desktop/state/host.h"

#include "desktop/records/result.h"
#include "desktop/records/snapshot_sequence.h"
#include "desktop/state/host_status_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace desktop {

namespace {

// Every field the Host keeps as it is, into the snapshot.
void copy_kept_fields(HostStatus& status, Host const& host)
{
    std::apply([&](auto const&... field) {
        ([&] {
            if constexpr (requires { field.source; })
                status.*(field.member) = host.*(field.source);
        }(), ...);
    }, host_status_fields::kFields);
}

}

Host::Host(std::shared_ptr<SessionStateMirror> mirror)
    : m_mirror(std::move(mirror))
{
    publish_session_state();
}

bool is_busy(core::SessionState state)
{
    switch (state) {
    case core::SessionState::StartingWorker:
    case core::SessionState::LoadingModel:
    case core::SessionState::Recording:
    case core::SessionState::Transcribing:
    case core::SessionState::Rewriting:
        return true;
    case core::SessionState::Idle:
    case core::SessionState::WorkerReady:
    case core::SessionState::Ready:
    case core::SessionState::Completed:
    case core::SessionState::Failed:
        break;
    }
    return false;
}

Result<void> refuse_when_busy(Host const& host, std::string_view refusal)
{
    if (is_busy(host.session_state()))
        return std::unexpected(std::string(refusal));
    return {};
}

float read_recording_level(RecordingLevelCell const* cell)
{
    if (cell == nullptr)
        return 0.0F;
    auto const level = std::bit_cast<float>(cell->load(std::memory_order_relaxed));
    // NaN counts as silence: the meter must never show more than it knows.
    if (!(level > 0.0F))
        return 0.0F;
    return std::min(level, 1.0F);
}

HostStatus Host::status() const
{
    HostStatus status;
    if (recording_started) {
        auto const elapsed = std::chrono::steady_clock::now() - *recording_started;
        status.recordingDurationSeconds = std::chrono::duration<double>(elapsed).count();
    }
    status.recordingLevel = read_recording_level(recording_level.get());
    if (live_status) {
        if (auto guard = live_status->lock())
            status.liveAsr = **guard;
    }
    // After the live-status mutex is released: the worker client's locks
    // come last. What its process is and last said of itself, not what the
    // Host last heard: a failed dictation leaves a loaded worker loaded,
    // and a killed one is not shown online.
    auto const worker = worker_manager ? worker_manager->observe() : core::WorkerObservation {};
    status.workerRunning = worker.running;
    status.workerReady = worker.ready;
    status.modelLoaded = worker.model_loaded;

    status.sessionState = session_state();
    copy_kept_fields(status, *this);
    // Under the Host lock, like every snapshot: marks follow the Host's changes.
    status.sequence = next_snapshot_sequence();
    return status;
}

Result<void> Host::transition(core::SessionState target, std::string text)
{
    if (auto moved = m_session.transition(target); !moved)
        return std::unexpected(moved.error().text());
    publish_session_state();
    message = std::move(text);
    return {};
}

void Host::fail(std::string text)
{
    if (session_state() != core::SessionState::Failed) {
        // A refusal keeps the state; the rest of the reset still happens.
        (void)m_session.transition(core::SessionState::Failed);
        publish_session_state();
    }
    message = std::move(text);
    recording_started.reset();
    recording_level.reset();
    live_status.reset();
    capture_mode.reset();
}

void Host::offer_overlay_action(std::optional<OverlayAction> action)
{
    if (action && std::ranges::find(dismissed_overlay_actions, *action) != dismissed_overlay_actions.end())
        action.reset();
    overlay_action = action;
}

void Host::dismiss_overlay_action()
{
    if (overlay_action && std::ranges::find(dismissed_overlay_actions, *overlay_action) == dismissed_overlay_actions.end())
        dismissed_overlay_actions.push_back(*overlay_action);
    overlay_action.reset();
    overlay_action_attached = false;
}

void Host::force_session_state_unchecked(core::SessionState state)
{
    m_session.force_state_unchecked(state);
    publish_session_state();
}

void Host::publish_session_state()
{
    m_mirror->store(m_session.state(), std::memory_order_release);
}

}
