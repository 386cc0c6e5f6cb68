// download_and_install_runtime: the body of the browser-runtime download
// task.
//
// Puts back a browser an interrupted replacement left aside, clears the
// staging directory, asks the manifest for the stable version and this
// platform's archive, refuses an address that leads outside the trusted
// prefix before any download,
// streams the archive into the staging directory (its size limited before
// each write, progress at most every 140 ms), unpacks it safely, installs
// it as "current" (its executable checked before the old browser is moved),
// records the version and checks the result. Each step
// reports through `update_status` with the task's generation. The cancel
// switch is looked at after every blocking call and before every
// file-system step, and the transfer itself stops at its next check; a
// cancelled task's result means nothing (the caller drops it).
//
// Blocking; runs on a thread of the shell's task runtime. Reaches the
// network through the platform::HttpClient in the shell's managed state.
#pragma once

#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr std::uint64_t kArchiveSizeLimit = 500'000'000;
inline constexpr std::uint64_t kManifestSizeLimit = 4 * 1024 * 1024;
inline constexpr char const* kArchiveSizeLimitText = "浏览器压缩包体积异常，已停止安装。";
inline constexpr char const* kUntrustedDownloadText = "官方清单返回了未获信任的浏览器下载地址。";

struct RuntimeDownloadTask {
    SharedRuntimeInner inner;
    std::uint64_t generation { 0 };
    std::filesystem::path root;
    BrowserRuntimeConfig config;
    std::stop_token cancel;
    std::function<void()> before_replacing_browser;
};

Result<std::string> download_and_install_runtime(platform::Shell& app, RuntimeDownloadTask const& task);

}
