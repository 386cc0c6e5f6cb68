// Host: the mutable state behind everything the windows show.
//
// It lives inside AppState behind the Host lock (`AppState::host`); every
// operation here is called by the thread that holds that lock, and none
// takes a lock of its own except `status`, which takes the live-status
// mutex and asks the worker client what its process is
// (`WorkerManager::observe`, which never waits for an exchange; both come
// after the Host lock in the lock order). Fields that feed the snapshot
// bear the snake_case form of their HostStatus key. The worker's and the
// model's state is not kept here: each snapshot reads it as it is.
//
// The session state is private so that every change also reaches the
// atomic mirror, which the shortcut thread reads without the Host lock.
#pragma once

#include "core/guarded.h"
#include "core/session_state.h"
#include "core/worker_manager.h"
#include "desktop/insertion/insertion_record.h"
#include "desktop/live_asr/live_asr_record.h"
#include "desktop/records/latest_result.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/result.h"
#include "desktop/repository/settings.h"
#include "desktop/state/host_status.h"
#include "desktop/state/refinement_progress_record.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Holds the bits of a 32-bit float; written by the audio callback.
using RecordingLevelCell = std::atomic<std::uint32_t>;
using LiveStatusCell = core::Guarded<LiveAsrStatus>;
using SessionStateMirror = std::atomic<core::SessionState>;

class Host {
public:
    explicit Host(std::shared_ptr<SessionStateMirror> mirror = std::make_shared<SessionStateMirror>(core::SessionState::Idle));

    std::optional<LatestResult> latest_result;
    std::optional<RefinementProgress> refinement_progress;
    std::string engine;
    std::string shortcut_label;
    std::string shortcut_message;
    Settings settings;
    std::string text_refiner_message;
    std::optional<std::string> message;
    std::optional<std::string> microphone_message;
    std::optional<std::string> capture_mode;
    std::optional<InsertionOutcome> insertion;
    std::optional<std::string> persistence_message;
    std::uint64_t dictionary_count { 0 };
    std::uint64_t history_count { 0 };
    bool engine_available { false };
    bool model_available { false };
    bool shortcut_registered { false };
    bool microphone_ready { false };
    bool text_refiner_available { false };
    bool show_refinement_progress_in_overlay { false };
    bool cancel_available { false };
    bool escape_cancel_registered { false };
    bool overlay_action_attached { false };
    std::optional<OverlayAction> overlay_action;

    // Outside the snapshot.
    std::filesystem::path model_dir;
    // The refused shortcut start the overlay shows (its number), until its
    // time is up (status/overlay_notice.h).
    std::optional<std::uint64_t> overlay_notice;
    // The overlay prompts the user answered "稍后" since the ChatGPT refiner
    // was chosen (or since the start): none of them is offered again.
    std::vector<OverlayAction> dismissed_overlay_actions;
    std::shared_ptr<core::WorkerManager> worker_manager;
    std::optional<std::chrono::steady_clock::time_point> recording_started;
    std::shared_ptr<RecordingLevelCell> recording_level;
    std::shared_ptr<LiveStatusCell> live_status;

    core::SessionState session_state() const { return m_session.state(); }
    SessionStateMirror const& session_state_mirror() const { return *m_mirror; }
    std::shared_ptr<SessionStateMirror> shared_session_state_mirror() const { return m_mirror; }

    // A copy of every field that feeds the snapshot; the Host is unchanged.
    HostStatus status() const;

    // On success the state is `target` and `message` the text; a refused
    // move changes nothing and answers the refusal's text.
    Result<void> transition(core::SessionState target, std::string text);

    // Moves to failed (when the table allows it) and lets go of the
    // recording fields; the message is set either way. The worker is left
    // as it is, and so is what the snapshot says of it.
    void fail(std::string text);

    // Offers the action a ChatGPT message asks for, unless the user put
    // that prompt off; the action is none otherwise.
    void offer_overlay_action(std::optional<OverlayAction> action);
    // "稍后": the action on offer goes, and stays away until
    // `forget_dismissed_overlay_actions` (the refiner chosen again).
    void dismiss_overlay_action();
    void forget_dismissed_overlay_actions() { dismissed_overlay_actions.clear(); }

    // The two moves to idle outside the transition table (worker
    // preparation, a cancelled dictation).
    void force_session_state_unchecked(core::SessionState state);

private:
    void publish_session_state();

    core::SessionStateMachine m_session;
    std::shared_ptr<SessionStateMirror> m_mirror;
};

// The states in which nothing may start that would overlap a worker start,
// a model load or a dictation: startingWorker, loadingModel, recording,
// transcribing and rewriting.
bool is_busy(core::SessionState state);

inline constexpr char const* kBusyText = "当前已有任务正在进行，请稍候。";

// The refusal of a start that would overlap running work: `refusal` (the
// general text unless the caller's step has its own) while the Host is
// busy, nothing otherwise.
Result<void> refuse_when_busy(Host const& host, std::string_view refusal = kBusyText);

// The level cell read as a float and clamped to 0..1; 0 without a cell.
float read_recording_level(RecordingLevelCell const* cell);

}
