// Bringing the recognition worker up and copying what it reports into the
// Host: the first step of every dictation, model load, self test and file
// transcription.
//
// Both run inside the caller's `HostScope` (the Host lock held, on the
// caller's thread: a task of the shell's runtime or the shortcut
// executor); `prepare_worker` makes the worker's health request under it,
// which starts the worker process when none runs (always on the light
// engine "mock").
#pragma once

#include "core/protocol_records.h"
#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/host.h"

namespace desktop {

class HostScope;

// Completed or failed become idle; idle moves to startingWorker (shown);
// the health answer is copied into the Host; startingWorker then moves to
// workerReady (not shown: the caller shows it). A worker error fails the
// session with "识别主机启动失败：{}", shows it, and answers the bare error.
Result<void> prepare_worker(HostScope const& host);

// The load answer copied into the Host; no state change, no emission.
void apply_load_info(Host& host, core::LoadInfo const& info);

// Loads the full engine ("mlx") into the running worker with the Host lock
// held (a loaded worker answers already loaded) and copies the answer into
// the Host. A failure fails the session with "模型载入失败：{}", shows it,
// and answers the bare error.
Result<void> load_full_engine(HostScope const& host);

// Whether the Host's model directory exists as a directory.
bool model_directory_exists(Host const& host);

}
