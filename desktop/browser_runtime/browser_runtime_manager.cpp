#include "desktop/browser_runtime/browser_runtime_manager.h"

#include "core/utf8.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "desktop/browser_runtime/runtime_install.h"
#include "desktop/records/path_text.h"
#include "desktop/records/result.h"
#include "desktop/records/snapshot_sequence.h"
#include "platform/shell.h"

#include <algorithm>
#include <fmt/format.h>

namespace desktop {

namespace {

void show_ready(BrowserRuntimeStatus& status, std::optional<std::filesystem::path> const& system_browser)
{
    status.phase = BrowserRuntimePhase::Ready;
    status.installed = true;
    status.bytesPerSecond.reset();
    status.systemBrowserAvailable = system_browser.has_value();
    status.selectedBrowser = kManagedBrowserLabel;
}

// A system browser whose last start failed is not one to fall back on.
std::optional<std::filesystem::path> find_system_browser(BrowserRuntimeOptions const& options)
{
    auto found = options.find_system_browser ? options.find_system_browser() : std::nullopt;
    if (found && failed_start_of(options.last_start.get(), *found))
        return std::nullopt;
    return found;
}

// What the status line says while no runtime is installed and nothing runs.
std::string idle_message(BrowserRuntimeOptions const& options, bool supported, bool system_available)
{
    if (auto found = options.find_system_browser ? options.find_system_browser() : std::nullopt) {
        if (auto failure = failed_start_of(options.last_start.get(), *found))
            return fmt::format("系统浏览器 {} 上次未能启动：{}", core::replace_invalid_utf8(found->filename().string()), *failure);
    }
    return initial_message(false, supported, system_available);
}

BrowserRuntimeInner initial_state(std::filesystem::path const& root, BrowserRuntimeOptions const& options)
{
    restore_replaced_runtime(root);
    bool const installed = validate_runtime(root, options.config.package).has_value();
    bool const supported = options.config.package.supported;
    auto const system = find_system_browser(options);
    return { .status = {
                 .phase = installed ? BrowserRuntimePhase::Ready : BrowserRuntimePhase::NotInstalled,
                 .installed = installed,
                 .supported = supported,
                 .systemBrowserAvailable = system.has_value(),
                 .message = initial_message(installed, supported, system.has_value()),
                 .version = installed ? read_installed_version(root) : std::nullopt,
                 .selectedBrowser = selected_browser_label(installed, system),
                 .installPath = path_text(root),
             } };
}

}

BrowserRuntimeStatus BrowserRuntimeInner::snapshot() const
{
    auto copy = status;
    copy.sequence = next_snapshot_sequence();
    return copy;
}

bool BrowserRuntimePolicy::cancellable(Inner const& inner)
{
    return inner.status.phase == BrowserRuntimePhase::Resolving || inner.status.phase == BrowserRuntimePhase::Downloading;
}

void BrowserRuntimePolicy::cancelled(Inner& inner)
{
    inner.status.bytesPerSecond.reset();
    inner.status.phase = BrowserRuntimePhase::Cancelled;
    inner.status.installed = false;
    inner.status.message = kRuntimeDownloadPausedText;
}

void BrowserRuntimePolicy::failed(Inner& inner, std::string message)
{
    inner.status.phase = BrowserRuntimePhase::Failed;
    inner.status.installed = false;
    inner.status.bytesPerSecond.reset();
    inner.status.message = std::move(message);
}

BrowserRuntimeManager::BrowserRuntimeManager(std::filesystem::path root, BrowserRuntimeOptions options)
    : m_root(std::move(root))
    , m_options(std::move(options))
    , m_download(initial_state(m_root, m_options), unreadable_status(m_root))
    , m_task_turn(std::make_shared<std::mutex>())
{
}

std::optional<std::filesystem::path> BrowserRuntimeManager::find_system_browser() const
{
    return desktop::find_system_browser(m_options);
}

BrowserRuntimeStatus BrowserRuntimeManager::refresh() const
{
    bool const valid = validate_runtime(m_root, m_options.config.package).has_value();
    auto const system = find_system_browser();
    return m_download.edit([&](BrowserRuntimeInner& inner) {
        auto& status = inner.status;
        status.systemBrowserAvailable = system.has_value();
        status.selectedBrowser = selected_browser_label(valid, system);
        if (is_busy(status.phase))
            return;
        status.installed = valid;
        if (valid) {
            status.phase = BrowserRuntimePhase::Ready;
            status.bytesPerSecond.reset();
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
        } else if (status.phase == BrowserRuntimePhase::Ready || status.phase == BrowserRuntimePhase::NotInstalled) {
            // The system browser's last start decides the line as much as
            // the disk does.
            status.phase = BrowserRuntimePhase::NotInstalled;
            status.version.reset();
            status.message = idle_message(m_options, status.supported, status.systemBrowserAvailable);
        }
    });
}

Result<BrowserRuntimeStatus> BrowserRuntimeManager::start(platform::Shell& app, RuntimeTaskHooks hooks) const
{
    auto check = [&](BrowserRuntimeInner& inner) -> Result<StartChoice> {
        auto& status = inner.status;
        if (!m_options.config.package.supported)
            return std::unexpected(kNoPackageText);
        if (validate_runtime(m_root, m_options.config.package)) {
            show_ready(status, find_system_browser());
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
            return StartChoice::Answer;
        }
        if (is_busy(status.phase))
            return StartChoice::Answer;
        status.bytesPerSecond.reset();
        status.phase = BrowserRuntimePhase::Resolving;
        status.installed = false;
        status.downloadedBytes = 0;
        status.totalBytes = kEstimatedArchiveBytes;
        status.version.reset();
        status.message = kResolvingText;
        return StartChoice::Begin;
    };
    // The download uses the shell all the way through; the task keeps it.
    auto job = [&](std::uint64_t generation, std::stop_token cancel) -> platform::Task {
        return [shell = app.shared_from_this(), inner = m_download.state(), turn = m_task_turn, generation, cancel = std::move(cancel), root = m_root,
                   config = m_options.config, find = m_options.find_system_browser, hooks = std::move(hooks)] {
            std::lock_guard one_task_at_a_time(*turn);
            if (cancel.stop_requested())
                return;
            auto result = download_and_install_runtime(*shell, {
                                                                .inner = inner,
                                                                .generation = generation,
                                                                .root = root,
                                                                .config = config,
                                                                .cancel = cancel,
                                                                .before_replacing_browser = hooks.before_replacing_browser,
                                                            });
            if (cancel.stop_requested())
                return;
            bool const installed = result.has_value();
            if (finish_download(*shell, inner, generation, std::move(result), find) && installed && hooks.after_install)
                hooks.after_install();
        };
    };
    return m_download.start(app, check, job, [](std::string_view reason) { return fmt::format("浏览器安装任务意外结束：{}", reason); });
}

Result<BrowserRuntimeStatus> BrowserRuntimeManager::cancel(platform::Shell& app) const
{
    return m_download.cancel(app);
}

void update_status(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, StatusChange const& change)
{
    BrowserRuntime::update(app, inner, generation, [&](BrowserRuntimeInner& state) { change(state.status); });
}

StatusChange version_known(std::string version)
{
    return [version = std::move(version)](BrowserRuntimeStatus& status) {
        status.phase = BrowserRuntimePhase::Downloading;
        status.message = fmt::format("正在下载 Chromium {}…", version);
        status.version = version;
    };
}

StatusChange length_known(std::uint64_t length)
{
    return [length](BrowserRuntimeStatus& status) { status.totalBytes = length; };
}

StatusChange progress_made(std::uint64_t downloaded, double seconds)
{
    return [downloaded, seconds](BrowserRuntimeStatus& status) {
        status.bytesPerSecond = static_cast<double>(downloaded) / seconds;
        status.downloadedBytes = downloaded;
        status.totalBytes = std::max(status.totalBytes, downloaded);
    };
}

StatusChange archive_complete(std::uint64_t downloaded)
{
    return [downloaded](BrowserRuntimeStatus& status) {
        status.bytesPerSecond.reset();
        status.phase = BrowserRuntimePhase::Installing;
        status.downloadedBytes = downloaded;
        status.totalBytes = std::max(status.totalBytes, downloaded);
        status.message = kArchiveCompleteText;
    };
}

bool finish_download(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, Result<std::string> result,
    SystemBrowserLookup const& find_system_browser)
{
    // Outside the lock: the search looks at the disk.
    std::optional<std::filesystem::path> system;
    if (result && find_system_browser)
        system = find_system_browser();
    return BrowserRuntime::finish(app, inner, generation, [&](BrowserRuntimeInner& state) {
        if (!result) {
            BrowserRuntimePolicy::failed(state, std::move(result).error());
            return;
        }
        show_ready(state.status, system);
        state.status.version = std::move(*result);
        state.status.message = kInstallCompleteText;
    });
}

BrowserRuntimeStatus unreadable_status(std::filesystem::path const& root)
{
    return {
        .phase = BrowserRuntimePhase::Failed,
        .installed = false,
        .supported = true,
        .systemBrowserAvailable = false,
        .message = kRuntimeStateUnreadableText,
        .installPath = path_text(root),
    };
}

}
