// How the recognition worker is launched: the interpreter, the script and
// the model directory, on the light engine "mock" until a model is loaded.
//
// Interpreter: `ZORVANE_PYTHON`, else the checkout's ".venv-qwen-asr/bin/
// python" when that file exists, else "python3" from the search path.
// Script: `ZORVANE_WORKER_SCRIPT`, else the resource script when it exists,
// else "services/asr-worker/zorvane_worker.py" in the checkout. Starts
// nothing and never fails; any thread.
#pragma once

#include "core/worker_config.h"
#include "desktop/config/launch_environment.h"

#include <filesystem>
#include <optional>

namespace desktop {

// The light engine every worker process starts on, and the recognition
// engine a "load" request brings in.
inline constexpr char const* kWorkerStartEngine = "mock";
inline constexpr char const* kModelEngine = "mlx";

core::WorkerConfig worker_config(std::filesystem::path model_dir, std::optional<std::filesystem::path> const& resource_script, LaunchEnvironment const& launch);

}
