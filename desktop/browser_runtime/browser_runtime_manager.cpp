#include "desktop/browser_runtime/browser_runtime_manager.h"

#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "desktop/browser_runtime/runtime_install.h"
#include "desktop/records/snapshot_sequence.h"
#include "platform/shell.h"

#include <algorithm>
#include <fmt/format.h>

namespace desktop {

namespace {

void emit(platform::Shell& app, BrowserRuntimeStatus const& status)
{
    (void)app.emit(kBrowserRuntimeEvent, status.to_json_value());
}

void show_ready(BrowserRuntimeStatus& status, std::optional<std::filesystem::path> const& system_browser)
{
    status.phase = BrowserRuntimePhase::Ready;
    status.installed = true;
    status.bytesPerSecond.reset();
    status.systemBrowserAvailable = system_browser.has_value();
    status.selectedBrowser = kManagedBrowserLabel;
}

}

BrowserRuntimeStatus BrowserRuntimeInner::snapshot() const
{
    auto copy = status;
    copy.sequence = next_snapshot_sequence();
    return copy;
}

BrowserRuntimeManager::BrowserRuntimeManager(std::filesystem::path root, BrowserRuntimeOptions options)
    : m_root(std::move(root))
    , m_options(std::move(options))
    , m_task_turn(std::make_shared<std::mutex>())
{
    restore_replaced_runtime(m_root);
    bool const installed = validate_runtime(m_root, m_options.config.package).has_value();
    bool const supported = m_options.config.package.supported;
    auto const system = find_system_browser();
    BrowserRuntimeStatus status {
        .phase = installed ? BrowserRuntimePhase::Ready : BrowserRuntimePhase::NotInstalled,
        .installed = installed,
        .supported = supported,
        .systemBrowserAvailable = system.has_value(),
        .message = initial_message(installed, supported, system.has_value()),
        .version = installed ? read_installed_version(m_root) : std::nullopt,
        .selectedBrowser = selected_browser_label(installed, system),
        .installPath = path_text(m_root),
    };
    m_inner = std::make_shared<core::Guarded<BrowserRuntimeInner>>(BrowserRuntimeInner { .status = std::move(status) });
}

std::optional<std::filesystem::path> BrowserRuntimeManager::find_system_browser() const
{
    return m_options.find_system_browser ? m_options.find_system_browser() : std::nullopt;
}

BrowserRuntimeStatus BrowserRuntimeManager::refresh() const
{
    bool const valid = validate_runtime(m_root, m_options.config.package).has_value();
    auto const system = find_system_browser();
    auto guard = m_inner->lock();
    if (!guard)
        return unreadable_status(m_root);
    auto& status = (*guard)->status;
    status.systemBrowserAvailable = system.has_value();
    status.selectedBrowser = selected_browser_label(valid, system);
    if (!is_busy(status.phase)) {
        status.installed = valid;
        if (valid) {
            status.phase = BrowserRuntimePhase::Ready;
            status.bytesPerSecond.reset();
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
        } else if (status.phase == BrowserRuntimePhase::Ready) {
            status.phase = BrowserRuntimePhase::NotInstalled;
            status.version.reset();
            status.message = initial_message(false, status.supported, status.systemBrowserAvailable);
        }
    }
    return (*guard)->snapshot();
}

std::expected<BrowserRuntimeStatus, std::string> BrowserRuntimeManager::start(platform::Shell& app, RuntimeTaskHooks hooks) const
{
    std::uint64_t generation = 0;
    std::stop_source task;
    BrowserRuntimeStatus started;
    {
        auto guard = m_inner->lock();
        if (!guard)
            return std::unexpected(kRuntimeDownloadStateUnreadableText);
        auto& inner = **guard;
        auto& status = inner.status;
        if (!m_options.config.package.supported)
            return std::unexpected(kNoPackageText);
        if (validate_runtime(m_root, m_options.config.package)) {
            show_ready(status, find_system_browser());
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
            return inner.snapshot();
        }
        if (is_busy(status.phase))
            return inner.snapshot();
        generation = ++inner.generation;
        status.bytesPerSecond.reset();
        status.phase = BrowserRuntimePhase::Resolving;
        status.installed = false;
        status.downloadedBytes = 0;
        status.totalBytes = kEstimatedArchiveBytes;
        status.version.reset();
        status.message = kResolvingText;
        inner.task = task;
        started = inner.snapshot();
    }
    // Out before the task can send anything of its own; a cancel in
    // between has already flipped the task's switch.
    emit(app, started);

    // The download uses the shell all the way through; the task keeps it.
    auto spawned = app.task_runtime().spawn_blocking([shell = app.shared_from_this(), inner = m_inner, turn = m_task_turn, generation, cancel = task.get_token(),
                                                         root = m_root, config = m_options.config, find = m_options.find_system_browser,
                                                         hooks = std::move(hooks)] {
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
    });
    if (!spawned) {
        (void)finish_download(app, m_inner, generation, std::unexpected(fmt::format("浏览器安装任务意外结束：{}", spawned.error().text())), m_options.find_system_browser);
        auto guard = m_inner->lock();
        return guard ? (*guard)->snapshot() : unreadable_status(m_root);
    }
    return started;
}

std::expected<BrowserRuntimeStatus, std::string> BrowserRuntimeManager::cancel(platform::Shell& app) const
{
    BrowserRuntimeStatus cancelled;
    {
        auto guard = m_inner->lock();
        if (!guard)
            return std::unexpected(kRuntimeCancelFailedText);
        auto& inner = **guard;
        auto& status = inner.status;
        if (status.phase != BrowserRuntimePhase::Resolving && status.phase != BrowserRuntimePhase::Downloading)
            return inner.snapshot();
        ++inner.generation;
        if (auto task = std::exchange(inner.task, std::nullopt))
            task->request_stop();
        status.bytesPerSecond.reset();
        status.phase = BrowserRuntimePhase::Cancelled;
        status.installed = false;
        status.message = kRuntimeDownloadPausedText;
        cancelled = inner.snapshot();
    }
    emit(app, cancelled);
    return cancelled;
}

void update_status(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, StatusChange const& change)
{
    BrowserRuntimeStatus changed;
    {
        auto guard = inner->lock();
        if (!guard || (*guard)->generation != generation)
            return;
        change((*guard)->status);
        changed = (*guard)->snapshot();
    }
    emit(app, changed);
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

bool finish_download(platform::Shell& app, SharedRuntimeInner const& inner, std::uint64_t generation, RuntimeDownloadResult result,
    SystemBrowserLookup const& find_system_browser)
{
    // Outside the lock: the search looks at the disk.
    std::optional<std::filesystem::path> system;
    if (result && find_system_browser)
        system = find_system_browser();
    BrowserRuntimeStatus finished;
    {
        auto guard = inner->lock();
        if (!guard || (*guard)->generation != generation)
            return false;
        auto& state = **guard;
        state.task.reset();
        if (result) {
            show_ready(state.status, system);
            state.status.version = std::move(*result);
            state.status.message = kInstallCompleteText;
        } else {
            state.status.phase = BrowserRuntimePhase::Failed;
            state.status.installed = false;
            state.status.bytesPerSecond.reset();
            state.status.message = std::move(result).error();
        }
        finished = state.snapshot();
    }
    emit(app, finished);
    return true;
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
