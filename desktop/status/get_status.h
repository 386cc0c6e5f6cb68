// get_status: the status snapshot as a page asks for it.
//
// Runs on the Host command lane (and wherever a command answers with the
// current status), never the main thread. It asks the model-download
// manager first, then takes the Host lock, waiting for a dictation step
// that holds it, and the repository lock inside it.
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

namespace desktop {

class AppState;

inline constexpr char const* kHostUnreadableText = "无法读取本地识别状态";
inline constexpr char const* kRepositoryStatusUnreadableText = "无法读取本地设置状态。";

// Refreshes the model's installed flag and the repository's values in the
// Host, then answers its snapshot without emitting it.
Result<HostStatus> get_status(AppState& state);

}
