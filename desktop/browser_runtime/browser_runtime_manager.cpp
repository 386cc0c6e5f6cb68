/*
 * Keeps the status of the managed browser and runs its download and installation as a background
 * task. The first status and refresh come from the disk and the record of failed starts; start,
 * cancel and the running task change it through m_download, whose state the task shares. A task
 * reports its steps with StatusChange closures passed to update_status, in the order version,
 * length, progress, archive complete, and ends in finish_download. The generation number goes
 * along with each of these reports, and the stop token tells the task to give up.
 */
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

// Leaves version and message alone; the callers set both right after, since start reads the
// version from disk while finish_download gets it from the task's result.
void show_ready(BrowserRuntimeStatus& status, std::optional<std::filesystem::path> const& system_browser)
{
    status.phase = BrowserRuntimePhase::Ready;
    status.installed = true;
    status.bytesPerSecond.reset();
    status.systemBrowserAvailable = system_browser.has_value();
    status.selectedBrowser = kManagedBrowserLabel;
}

// What the disk and the bridge's last start say of the browsers.
struct BrowserChoice {
    // An installed runtime that did not fail its last start.
    bool usable { false };
    // Why the installed runtime failed its last start.
    std::optional<std::string> managed_failure;
    // A system browser that did not fail its last start.
    std::optional<std::filesystem::path> system;
};

// A system browser whose last start failed is not one to fall back on.
std::optional<std::filesystem::path> find_system_browser(BrowserRuntimeOptions const& options)
{
    auto found = options.find_system_browser ? options.find_system_browser() : std::nullopt;
    if (found && failed_start_of(options.last_start.get(), *found))
        return std::nullopt;
    return found;
}

// Looks at the disk: call it outside the state's lock.
BrowserChoice choose_browser(std::filesystem::path const& root, BrowserRuntimeOptions const& options)
{
    // Three outcomes matter to the callers: a usable runtime, with or without a system browser; a
    // failed runtime, where managed_failure is set and system stays empty; and no valid runtime,
    // where system alone counts.
    BrowserChoice choice;
    if (validate_runtime(root, options.config.package)) {
        choice.managed_failure = failed_start_of(options.last_start.get(), managed_browser_executable(root, options.config.package.executable));
        choice.usable = !choice.managed_failure;
    }
    // The bridge starts the installed runtime whenever it is there, so no
    // system browser stands in for one that failed.
    if (!choice.managed_failure)
        choice.system = find_system_browser(options);
    return choice;
}

// What the status line says while no usable runtime is installed and
// nothing runs.
std::string idle_message(BrowserRuntimeOptions const& options, BrowserChoice const& choice, bool supported)
{
    if (choice.managed_failure)
        return fmt::format("{} 上次未能启动：{}", kManagedBrowserLabel, *choice.managed_failure);
    // Searched again because choice.system is empty both when no system browser was found and when
    // the one found failed its last start; the unfiltered lookup tells the two apart and gives the
    // reason to show.
    if (auto found = options.find_system_browser ? options.find_system_browser() : std::nullopt) {
        if (auto failure = failed_start_of(options.last_start.get(), *found))
            return fmt::format("系统浏览器 {} 上次未能启动：{}", core::replace_invalid_utf8(found->filename().string()), *failure);
    }
    return initial_message(false, supported, choice.system.has_value());
}

BrowserRuntimeInner initial_state(std::filesystem::path const& root, BrowserRuntimeOptions const& options)
{
    // Must come before choose_browser, so that the choice is made on the disk as this call leaves
    // it.
    restore_replaced_runtime(root);
    auto const choice = choose_browser(root, options);
    bool const installed = choice.usable;
    bool const supported = options.config.package.supported;
    return { .status = {
                 .phase = installed ? BrowserRuntimePhase::Ready : BrowserRuntimePhase::NotInstalled,
                 .installed = installed,
                 .supported = supported,
                 .systemBrowserAvailable = choice.system.has_value(),
                 .message = installed ? initial_message(true, supported, choice.system.has_value()) : idle_message(options, choice, supported),
                 .version = installed ? read_installed_version(root) : std::nullopt,
                 .selectedBrowser = selected_browser_label(installed, choice.system),
                 .installPath = path_text(root),
             } };
}

}

BrowserRuntimeStatus BrowserRuntimeInner::snapshot() const
{
    auto copy = status;
    // The number goes on the copy, so taking a snapshot leaves the stored status unchanged.
    copy.sequence = next_snapshot_sequence();
    return copy;
}

bool BrowserRuntimePolicy::cancellable(Inner const& inner)
{
    // Once archive_complete has moved the phase to Installing, the answer is no: a cancel is
    // accepted while resolving or downloading, not while files are being put in place.
    return inner.status.phase == BrowserRuntimePhase::Resolving || inner.status.phase == BrowserRuntimePhase::Downloading;
}

void BrowserRuntimePolicy::cancelled(Inner& inner)
{
    // Only the rate is cleared; the byte counts and the version stay, so a paused download still
    // shows how far it came.
    inner.status.bytesPerSecond.reset();
    inner.status.phase = BrowserRuntimePhase::Cancelled;
    inner.status.installed = false;
    inner.status.message = kRuntimeDownloadPausedText;
}

void BrowserRuntimePolicy::set_failed(Inner& inner, std::string message)
{
    inner.status.phase = BrowserRuntimePhase::Failed;
    inner.status.installed = false;
    inner.status.bytesPerSecond.reset();
    inner.status.message = std::move(message);
}

// The later initializers read m_root and m_options because the parameters have been moved from by
// then, so these two members must be initialized before m_download. The mutex is held by
// shared_ptr because a task keeps its own copy and may outlive the manager.
BrowserRuntimeManager::BrowserRuntimeManager(std::filesystem::path root, BrowserRuntimeOptions options)
    : m_root(std::move(root))
    , m_options(std::move(options))
    , m_download(initial_state(m_root, m_options), unreadable_status(m_root))
    , m_task_turn(std::make_shared<std::mutex>())
{
}

std::optional<std::filesystem::path> BrowserRuntimeManager::find_system_browser() const
{
    // Qualified because inside the class the member of the same name hides the free function.
    return desktop::find_system_browser(m_options);
}

BrowserRuntimeStatus BrowserRuntimeManager::refresh() const
{
    auto const choice = choose_browser(m_root, m_options);
    return m_download.edit([&](BrowserRuntimeInner& inner) {
        auto& status = inner.status;
        status.systemBrowserAvailable = choice.system.has_value();
        status.selectedBrowser = selected_browser_label(choice.usable, choice.system);
        // While a task is busy, phase, message and version belong to it; a refresh then changes
        // just the two system and selected browser fields above.
        if (is_busy(status.phase))
            return;
        // Without a usable runtime, a Failed or Cancelled phase keeps its text unless
        // managed_failure is set, so a refresh does not wipe out why the download ended. A Ready
        // phase whose runtime has vanished from the disk falls back to NotInstalled.
        status.installed = choice.usable;
        if (choice.usable) {
            status.phase = BrowserRuntimePhase::Ready;
            status.bytesPerSecond.reset();
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
        } else if (choice.managed_failure || status.phase == BrowserRuntimePhase::Ready || status.phase == BrowserRuntimePhase::NotInstalled) {
            // The last start of a browser decides the line as much as the
            // disk does; an installed runtime that did not start is no
            // more ready than a missing one.
            status.phase = BrowserRuntimePhase::NotInstalled;
            status.bytesPerSecond.reset();
            status.version.reset();
            status.message = idle_message(m_options, choice, status.supported);
        }
    });
}

Result<BrowserRuntimeStatus> BrowserRuntimeManager::start(platform::Shell& app, RuntimeTaskHooks hooks) const
{
    auto check = [&](BrowserRuntimeInner& inner) -> Result<StartChoice> {
        auto& status = inner.status;
        if (!m_options.config.package.supported)
            return std::unexpected(kNoPackageText);
        // An installed runtime that failed its last start is downloaded
        // anew, as a missing one is.
        if (validate_runtime(m_root, m_options.config.package) && !failed_start_of(m_options.last_start.get(), executable())) {
            show_ready(status, find_system_browser());
            status.version = read_installed_version(m_root);
            status.message = kRuntimeReadyText;
            return StartChoice::Answer;
        }
        // A second start during a download is answered with the running one's status and begins no
        // other task.
        if (is_busy(status.phase))
            return StartChoice::Answer;
        status.bytesPerSecond.reset();
        status.phase = BrowserRuntimePhase::Resolving;
        status.installed = false;
        status.downloadedBytes = 0;
        // An estimate for the progress display until length_known puts the real length in its
        // place.
        status.totalBytes = kEstimatedArchiveBytes;
        status.version.reset();
        status.message = kResolvingText;
        return StartChoice::Begin;
    };
    // The download uses the shell all the way through; the task keeps it.
    auto job = [&](std::uint64_t generation, std::stop_token cancel) -> platform::Task {
        // The task takes copies or shared pointers of what it needs and no reference to the
        // manager, so it can go on after the manager is gone. The hooks are moved out of start's
        // parameter, so job can build one task and must not be called twice.
        return [shell = app.shared_from_this(), inner = m_download.state(), turn = m_task_turn, generation, cancel = std::move(cancel), root = m_root,
                   config = m_options.config, find = m_options.find_system_browser, last_start = m_options.last_start,
                   executable = executable(), hooks = std::move(hooks)] {
            // A cancelled task may still be winding up when the next one starts; the lock keeps
            // two of them from working on the same root together.
            std::lock_guard one_task_at_a_time(*turn);
            // Asked after the wait for the lock, since the cancel may have come during it.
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
            // The browser that failed is gone; the new one has not been
            // started. Forgotten before "ready" goes out, so the pages'
            // fresh look at the status finds it ready.
            if (result)
                forget_start_of(last_start.get(), executable);
            // A stopped task reports no result and calls no after_install, even if the
            // installation had succeeded.
            if (cancel.stop_requested())
                return;
            bool const installed = result.has_value();
            // after_install needs both a successful result and a true answer from finish_download,
            // and it runs after the status has been updated.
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

// The closure runs after this function has returned, so it owns the version text instead of
// referring to it.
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
        // The average over the given time: 30,000,000 bytes in 10 seconds give 3,000,000 per
        // second. `seconds` must be above zero, or the rate is not a finite number.
        status.bytesPerSecond = static_cast<double>(downloaded) / seconds;
        status.downloadedBytes = downloaded;
        // Keeps the total from falling below what has arrived: with an estimate of 100 and 120
        // received, the total becomes 120 and progress stays at or under 100%.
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
    // Skipped after a failure, because set_failed leaves the system browser fields as they were.
    if (result && find_system_browser)
        system = find_system_browser();
    // The change moves the error or the version out of `result`, so it must run at most once and
    // nothing may read `result` afterwards.
    return BrowserRuntime::finish(app, inner, generation, [&](BrowserRuntimeInner& state) {
        if (!result) {
            BrowserRuntimePolicy::set_failed(state, std::move(result).error());
            return;
        }
        show_ready(state.status, system);
        state.status.version = std::move(*result);
        state.status.message = kInstallCompleteText;
    });
}

// Built from fixed values and the root's text, without consulting the stored state, as it stands
// in for a state that cannot be read.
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
