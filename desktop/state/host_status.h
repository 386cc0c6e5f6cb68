// HostStatus: the snapshot of the Host that leaves its lock.
//
// The reply of `get_status`, `dismiss_overlay_action` and most long
// commands, and the payload of "zorvane://status". A plain value that owns
// copies of everything; fields carry their JSON keys as names, declared in
// the order the 31 keys are written (the one list of keys, members and
// their Host fields is host_status_fields.h). Every key is always written;
// absent values as null. `Host::status` also stamps each snapshot with its
// ordering mark (records/snapshot_sequence.h), written after the 31 keys as
// "sequence". Pure; any thread.
#pragma once

#include "core/session_state.h"
#include "desktop/insertion/insertion_record.h"
#include "desktop/live_asr/live_asr_record.h"
#include "desktop/records/json_fields.h"
#include "desktop/records/latest_result.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/snapshot_sequence.h"
#include "desktop/repository/settings.h"
#include "desktop/state/refinement_progress_record.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

struct HostStatus {
    bool workerRunning { false };
    bool workerReady { false };
    std::string engine;
    bool engineAvailable { false };
    bool modelLoaded { false };
    bool modelAvailable { false };
    core::SessionState sessionState { core::SessionState::Idle };
    std::optional<LatestResult> latestResult;
    std::optional<std::string> message;
    std::string shortcutLabel;
    bool shortcutRegistered { false };
    std::string shortcutMessage;
    bool microphoneReady { false };
    std::optional<std::string> microphoneMessage;
    std::optional<std::string> captureMode;
    std::optional<double> recordingDurationSeconds;
    float recordingLevel { 0 };
    std::optional<LiveAsrStatus> liveAsr;
    std::optional<InsertionOutcome> insertion;
    Settings settings;
    std::uint64_t dictionaryCount { 0 };
    std::uint64_t historyCount { 0 };
    std::optional<std::string> persistenceMessage;
    bool textRefinerAvailable { false };
    std::string textRefinerMessage;
    std::optional<RefinementProgress> refinementProgress;
    bool cancelAvailable { false };
    bool escapeCancelRegistered { false };
    std::optional<OverlayAction> overlayAction;
    bool overlayActionAttached { false };
    bool showRefinementProgressInOverlay { false };
    // Not one of the 31: the snapshot's ordering mark, 0 when unstamped.
    SnapshotSequence sequence;

    nlohmann::ordered_json to_json_value() const;
    // Compact, as the pages receive it.
    std::string to_json() const;

    bool operator==(HostStatus const&) const = default;
};

}
