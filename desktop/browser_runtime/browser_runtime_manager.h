// BrowserRuntimeManager: the browser the program installs for the ChatGPT
// refiner, below its runtime root:
//   current/      the installed browser (the unpacked archive)
//   version.txt   its version, one line
//   .download/    the staging directory of a download
//
// One per AppState, for the whole run. Its state sits in a mutex-guarded
// BrowserRuntimeInner shared with the running download task, and changes
// only as BackgroundDownload (background_download/background_download.h)
// changes it: every start and every cancel begins a new generation,
// whatever carries an older one (a late progress update, the result of a
// cancelled task) is dropped, the mutex is held only for short edits and
// copies (and the disk checks of `start` and `refresh`), the event
// "zorvane://browser-runtime" goes out after it is released, and nobody
// takes the Host lock while holding it. Tasks of one manager take turns: a
// task started after a cancel waits until the cancelled one has stopped
// before it touches the root.
//
// Any thread may call; `refresh`, `start` and `cancel` return promptly,
// the download runs on the shell's task runtime.
#pragma once

#include "core/guarded.h"
#include "desktop/background_download/background_download.h"
#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/browser_runtime_status.h"
#include "desktop/browser_runtime/managed_browser_path.h"
#include "desktop/records/browser_start.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <expected>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kResolvingText = "正在查询官方稳定版 Chromium…";
inline constexpr char const* kRuntimeDownloadPausedText = "下载已暂停；再次点击时会重新准备浏览器。";
inline constexpr char const* kInstallCompleteText = "内置 Chrome for Testing 安装完成；将作为默认浏览器。";
inline constexpr char const* kRuntimeStateUnreadableText = "无法读取内置浏览器状态。";
inline constexpr char const* kRuntimeDownloadStateUnreadableText = "无法读取内置浏览器下载状态。";
inline constexpr char const* kRuntimeCancelFailedText = "无法取消内置浏览器下载。";
inline constexpr char const* kArchiveCompleteText = "下载完成，正在校验并安装…";

struct BrowserRuntimeInner {
    BrowserRuntimeStatus status;
    // A copy of `status` with a fresh ordering mark; every copy that leaves
    // the lock is taken through it.
    BrowserRuntimeStatus snapshot() const;
    std::uint64_t generation { 0 };
    // The running task's abort switch; it stops at its next check, and its
    // late result is dropped by the generation.
    std::optional<std::stop_source> task;
};

// What the browser runtime adds to the background-download machine.
struct BrowserRuntimePolicy {
    using Inner = BrowserRuntimeInner;
    using Status = BrowserRuntimeStatus;
    static constexpr char const* kEvent = kBrowserRuntimeEvent;
    static constexpr char const* kStartRefusedText = kRuntimeDownloadStateUnreadableText;
    static constexpr char const* kCancelRefusedText = kRuntimeCancelFailedText;

    static Status snapshot(Inner const& inner) { return inner.snapshot(); }
    // Resolving or downloading; an installation is left to end.
    static bool cancellable(Inner const& inner);
    static void cancelled(Inner& inner);
    static void set_failed(Inner& inner, std::string message);
};

using BrowserRuntime = BackgroundDownload<BrowserRuntimePolicy>;
using SharedRuntimeInner = BrowserRuntime::Shared;
using SystemBrowserLookup = std::function<std::optional<std::filesystem::path>()>;
using StatusChange = std::function<void(BrowserRuntimeStatus&)>;
// The installed version, or the user-facing error text.
// What a download task does outside the runtime, given by its starter.
struct RuntimeTaskHooks {
    // Before an installed browser is moved away.
    std::function<void()> before_replacing_browser;
    // After a successful task has published "ready".
    std::function<void()> after_install;
};

struct BrowserRuntimeOptions {
    BrowserRuntimeConfig config;
    // The ChatGPT bridge's search for a system browser; none: never one.
    SystemBrowserLookup find_system_browser;
    // How the bridge's last start of a browser went: a browser that failed
    // to start, the installed one or a system one, is not offered as
    // available; a new installation forgets the failure of the one it
    // replaced. None: never a start.
    std::shared_ptr<BrowserStartRecord> last_start;
};

class BrowserRuntimeManager {
public:
    // Puts back a browser a replacement left aside (restore_replaced_runtime),
    // then checks the root once; never fails.
    explicit BrowserRuntimeManager(std::filesystem::path root, BrowserRuntimeOptions options = {});

    std::filesystem::path const& root() const { return m_root; }
    // The executable of the installed runtime (it may not exist yet).
    std::filesystem::path executable() const { return managed_browser_executable(m_root, m_options.config.package.executable); }
    BrowserRuntimeConfig const& config() const { return m_options.config; }
    SharedRuntimeInner const& inner() const { return m_download.state(); }

    BrowserRuntimeStatus refresh() const;
    Result<BrowserRuntimeStatus> start(platform::Shell& app, RuntimeTaskHooks hooks = {}) const;
    Result<BrowserRuntimeStatus> cancel(platform::Shell& app) const;

private:
    std::optional<std::filesystem::path> find_system_browser() const;

    std::filesystem::path m_root;
    BrowserRuntimeOptions m_options;
    BrowserRuntime m_download;
    std::shared_ptr<std::mutex> m_task_turn;
};

// Applies `change` and emits the result, unless the lock is poisoned or
// `generation` is no longer the current one.
void update_status(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, StatusChange const& change);

// The four changes a download task makes.
StatusChange version_known(std::string version);
StatusChange length_known(std::uint64_t length);
StatusChange progress_made(std::uint64_t downloaded, double seconds);
StatusChange archive_complete(std::uint64_t downloaded);

// Publishes a task's result as "ready" or "failed" and lets go of its
// handle; a result of another generation is dropped without an event.
// True when it was published.
bool finish_download(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, Result<std::string> result,
    SystemBrowserLookup const& find_system_browser);

// The answer when the state's lock is poisoned.
BrowserRuntimeStatus unreadable_status(std::filesystem::path const& root);

}
