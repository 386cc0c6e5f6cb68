// download_and_install_model: the body of the model download task.
//
// Runs on a thread of the shell's task runtime. The files go into the
// staging directory "Qwen3-ASR-1.7B-8bit.download" beside the model
// directory, are checked there, and only then is the staging directory
// renamed into place, so the model directory either does not exist or
// holds a complete model. A staging directory that is complete already is
// installed without contacting the hub. Before anything is fetched, what
// is at the staging and model paths is looked at without following links:
// a staging path that is a link, and anything at the model path (a link
// that leads nowhere included), end the task with the user's sentence.
// Only one download task works on the staging directory at a time in this
// process: a task started right after a cancel waits until the cancelled
// one has let go of it.
#pragma once

#include "desktop/model_download/model_download_manager.h"
#include "desktop/records/result.h"
#include "platform/app_paths.h"

#include <filesystem>
#include <stop_token>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kInvalidModelDirectoryText = "模型安装目录无效。";

struct DownloadTaskContext {
    // The repository, revision and hub endpoint variables.
    platform::EnvironmentLookup environment;
    // Set by a cancel; the transfer stops at its next check.
    std::stop_token cancel;
};

// The installed model's size, or the user-facing error text. Reaches the
// hub through the platform::HttpClient registered in the shell's managed
// state.
Result<std::uint64_t> download_and_install_model(platform::Shell& app, SharedDownloadInner const& inner, std::filesystem::path const& model_dir,
    std::uint64_t generation, DownloadTaskContext const& context);

}
