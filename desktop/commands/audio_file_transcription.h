// select_and_transcribe_audio: the user picks an audio file, the worker
// loads the model and recognises the whole file, and the result goes
// through the completion step with clean-up and refinement into the
// history, without touching the clipboard.
//
// Runs on a task of the shell's runtime. The open-file dialog is shown
// (on the main thread, this task waiting) before any lock is taken; from
// then on the Host lock is held to the end, the model load and the
// recognition included.
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kAudioFileDialogTitle = "选择要识别的音频";
inline constexpr char const* kAudioFileFilterName = "音频文件";

Result<HostStatus> select_and_transcribe_audio(platform::Shell& app, AppState& state);

}
