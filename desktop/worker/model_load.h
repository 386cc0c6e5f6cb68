// Loading the recognition model into the running worker: the `load_model`
// command and the automatic load at start-up.
//
// `load_model_inner` runs on a task of the shell's runtime. It holds the
// Host lock for its checks and the worker preparation, then RELEASES it for
// the load itself (up to the worker's reply time-out) and takes it again
// for the result: meanwhile the session shows loadingModel, which the
// busy checks of the other commands refuse, and status requests are
// answered (the worker's part of the status is `WorkerManager::observe`,
// which never waits on the worker's process lock that the load holds).
// The model-download manager is asked before the Host lock is taken.
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// The refusal of everything that recognises with the model while it is
// not installed: the model command and a dictation's start.
inline constexpr char const* kDownloadModelFirstText = "请先在“转码”页面下载本地识别模型。";

Result<HostStatus> load_model_inner(platform::Shell& app, AppState& state);

// Called once by the setup hook on the main thread, after the first status
// was emitted: with `autoLoadModel` set and the model installed it starts
// `load_model_inner` as a blocking task and does not wait for it; the
// task's result is dropped (the status already tells the user).
void start_automatic_model_load(platform::Shell& app, AppState& state);

}
