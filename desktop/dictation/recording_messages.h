// The status sentences of a recording: the first one on entering
// recording, chosen by what started it (the shortcut in toggle or hold
// mode, or the window's button), and the one that replaces it once live
// recognition is settled. Pure; any thread.
#pragma once

#include "core/shortcut_coordinator.h"

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

enum class RecordingStart {
    ShortcutToggle,
    ShortcutHold,
    Button,
};

RecordingStart recording_start(bool from_shortcut, core::ShortcutMode mode);

std::string_view first_recording_message(RecordingStart start);

// With live recognition running the sentence of its start; without it the
// fallback sentence with the reason. A failed Escape registration appends
// its text and the hint to the window's cancel button.
std::string settled_recording_message(RecordingStart start, std::optional<std::string> const& live_failure, std::optional<std::string> const& escape_failure);

}
