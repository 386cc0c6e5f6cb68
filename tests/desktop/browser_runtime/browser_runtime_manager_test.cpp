// BrowserRuntimeManager against the fake shell and an in-memory HTTP
// client: the status at start-up, start and cancel with their generations,
// the late changes of an old task, refresh in each phase, a poisoned lock,
// and a whole download that replaces an installed browser.
#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "platform/fake/fake_shell.h"
#include "support/browser_archives.h"
#include "support/fake_http_client.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

namespace fs = std::filesystem;
using namespace desktop;
using Phase = BrowserRuntimePhase;

// Tests here compare the status a manager returns, the events the fake shell collected and the
// files below a scratch root. `SetUp` puts the HTTP client into the shell before a task can ask
// for it, and `manager()` builds the manager on first use, so whatever start-up should find must
// be in place before that call. In Queued mode the download task does not run, and the test plays
// its part by calling `update_status` and `finish_download` with a generation number. In the
// default mode the task runs, and the test waits for it before it looks at the results.
constexpr char const* kPrefix = "https://downloads.test/chrome-for-testing-public/";
// The URL starts with the trusted prefix that `manager()` configures, and its last part is the
// name under which `serve_archive` registers the body.
constexpr char const* kArchiveUrl = "https://downloads.test/chrome-for-testing-public/140.0.1/linux64/chrome-linux64.zip";

class BrowserRuntimeManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_http = std::make_shared<test_support::FakeHttpClient>();
        m_shell.managed_state().manage<platform::HttpClient>(m_http);
        // The manifest offers one platform, which has to match the platform_key in `manager()`;
        // otherwise the download finds no archive.
        m_http->set_file("manifest.json", { .body = test_support::manifest_json("140.0.1", { { "linux64", kArchiveUrl } }) });
    }

    fs::path root() const { return m_scratch.path() / "browser-runtime"; }
    fs::path executable() const { return root() / "current" / "chrome-linux64" / "chrome"; }

    // The package is fixed to linux64, so these tests do not depend on the machine they run on.
    // Its executable path has to agree with `executable()`, which adds the root and "current".
    BrowserRuntimeManager& manager()
    {
        if (!m_manager) {
            BrowserRuntimeConfig config;
            config.package = { .supported = true, .platform_key = "linux64", .executable = "chrome-linux64/chrome" };
            config.endpoints.manifest_url = "https://manifest.test/chrome-for-testing/manifest.json";
            config.endpoints.trusted_prefix = kPrefix;
            // The callback reads m_system_browser each time it is called, so a test can change
            // that member later and see the effect on the next refresh.
            m_manager.emplace(root(), BrowserRuntimeOptions { .config = config, .find_system_browser = [this] { return m_system_browser; }, .last_start = m_last_start });
        }
        return *m_manager;
    }

    // Puts a browser in place without a download. The script must have some content, because an
    // empty executable does not count as installed. Without a version no version.txt is written,
    // and one that is already there stays.
    void install(std::string const& version_file = "")
    {
        fs::create_directories(executable().parent_path());
        test_support::write_file(executable(), "#!/bin/sh\n");
        if (!version_file.empty())
            test_support::write_file(root() / "version.txt", version_file);
    }

    // Call this before `start`, or the task finds no archive. The packed script prints "new",
    // which tells a downloaded browser from one made by `install`. With `hold` the response stays
    // unfinished, so a test can act in the middle of the download.
    void serve_archive(bool hold = false)
    {
        auto const made = m_scratch.path() / "made.zip";
        ASSERT_TRUE(test_support::make_archive(made, test_support::browser_entries("#!/bin/sh\necho new\n")));
        m_http->set_file("chrome-linux64.zip", { .body = test_support::read_file(made).value(), .hold = hold });
    }

    // Reads the events back from their JSON, as a receiver would see them. Only the fields set
    // below are filled; the others keep their defaults, so do not compare these records as a whole
    // with a status the manager returned. An unknown phase name or a missing key throws and fails
    // the test.
    std::vector<BrowserRuntimeStatus> emitted() const
    {
        std::vector<BrowserRuntimeStatus> statuses;
        for (auto const& event : m_shell.events_named(kBrowserRuntimeEvent)) {
            auto const& json = event.payload;
            BrowserRuntimeStatus status;
            status.phase = core::json::from_wire_name<Phase>(json.at("phase").get<std::string>()).value();
            status.installed = json.at("installed").get<bool>();
            status.downloadedBytes = json.at("downloadedBytes").get<std::uint64_t>();
            status.totalBytes = json.at("totalBytes").get<std::uint64_t>();
            status.message = json.at("message").get<std::string>();
            // An unknown version is sent as null, not left out, and stays empty here.
            if (json.at("version").is_string())
                status.version = json.at("version").get<std::string>();
            statuses.push_back(std::move(status));
        }
        return statuses;
    }

    // Starting a task raises this number, and so does cancelling one: start, cancel and start
    // again give 1, 2 and 3. A task's changes carry the number it was started with and are dropped
    // once it is no longer the current one.
    std::uint64_t generation() { return (*manager().inner()->lock())->generation; }

    test_support::ScratchDirectory m_scratch;
    platform::FakeShell m_shell;
    std::shared_ptr<test_support::FakeHttpClient> m_http;
    std::optional<fs::path> m_system_browser;
    // Shared with the manager and with others a test builds, so a start noted here reaches all of
    // them.
    std::shared_ptr<BrowserStartRecord> m_last_start { std::make_shared<BrowserStartRecord>() };
    // Declared after the members its callback and options use, so it is destroyed before them.
    std::optional<BrowserRuntimeManager> m_manager;

    // What the bridge notes after a start of `browser`.
    void note_start(fs::path const& browser, std::optional<std::string> failure)
    {
        **m_last_start->lock() = BrowserStart { .executable = browser, .failure = std::move(failure) };
    }
};

TEST_F(BrowserRuntimeManagerTest, StartUpReadsTheRootAndTheSystemBrowser)
{
    struct Case {
        char const* what;
        std::optional<std::string> executable; // none: not there
        std::string version_file;
        std::optional<fs::path> system;
        Phase phase;
        std::string message;
        std::optional<std::string> version;
        std::optional<std::string> selected;
    };
    // The version is trimmed, so " 140.0.1 \n" reads as "140.0.1". It is reported only with a
    // usable browser: the empty executable has a version file beside it and still gives none. An
    // installed browser is selected ahead of a system one, and a system browser's label is the
    // last part of its path.
    Case const cases[] = {
        { "installed with a version", "bin", " 140.0.1 \n", std::nullopt, Phase::Ready, kRuntimeReadyText, "140.0.1", kManagedBrowserLabel },
        { "installed without a version file", "bin", "", "/usr/bin/chromium", Phase::Ready, kRuntimeReadyText, std::nullopt, kManagedBrowserLabel },
        { "an empty executable", "", "140.0.1\n", std::nullopt, Phase::NotInstalled, kDownloadNeededText, std::nullopt, std::nullopt },
        { "nothing at all", std::nullopt, "", std::nullopt, Phase::NotInstalled, kDownloadNeededText, std::nullopt, std::nullopt },
        { "a system browser", std::nullopt, "", "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", Phase::NotInstalled, kSystemBrowserUsableText, std::nullopt, "Google Chrome" },
    };
    for (auto const& c : cases) {
        test_support::ScratchDirectory scratch;
        auto const runtime = scratch.path() / "browser-runtime";
        // No value means that the file is missing, an empty string that it exists without content;
        // both have to come out as not installed.
        if (c.executable) {
            fs::create_directories(runtime / "current" / "chrome-linux64");
            test_support::write_file(runtime / "current" / "chrome-linux64" / "chrome", *c.executable);
        }
        if (!c.version_file.empty())
            test_support::write_file(runtime / "version.txt", c.version_file);
        // The config keeps its defaults here, so these cases count on the default package naming
        // the same executable path as the files above.
        BrowserRuntimeOptions options;
        options.find_system_browser = [system = c.system] { return system; };
        BrowserRuntimeManager const manager(runtime, std::move(options));
        auto const status = manager.refresh();
        EXPECT_EQ(status.phase, c.phase) << c.what;
        EXPECT_EQ(status.installed, c.phase == Phase::Ready) << c.what;
        EXPECT_EQ(status.message, c.message) << c.what;
        EXPECT_EQ(status.version, c.version) << c.what;
        EXPECT_EQ(status.selectedBrowser, c.selected) << c.what;
        EXPECT_EQ(status.systemBrowserAvailable, c.system.has_value()) << c.what;
        EXPECT_EQ(status.installPath, runtime.string()) << c.what;
        // Before a download has told the length, the total is an estimate.
        EXPECT_EQ(status.totalBytes, kEstimatedArchiveBytes) << c.what;
    }
    EXPECT_TRUE(m_shell.emitted_events().empty());
}

TEST_F(BrowserRuntimeManagerTest, StartUpPutsBackABrowserAnInterruptedReplacementLeftAside)
{
    struct Case {
        char const* what;
        bool current; // a "current" beside the one left aside
        bool staged_version; // the new version written to ".download"
        bool extracted; // the unpacked tree not yet renamed
        std::string expected_executable;
        std::string expected_version;
        bool aside_remains;
    };
    // A replacement moves "current" aside, renames the unpacked tree to "current" and then moves
    // the staged version into place. Where "current" is missing, the old browser goes back and
    // keeps its old version, even if a new one is staged. Where "current" exists it stays, and so
    // does the copy set aside. A staged version then belongs to "current" only if no unpacked tree
    // is left: with one still there, as in the last case, the second rename has not happened, and
    // taking 140.0.1 would give the browser a version it does not have.
    Case const cases[] = {
        { "ended between the two renames", false, false, false, "old browser", "139.0.1", false },
        { "ended between the two renames, the version staged", false, true, false, "old browser", "139.0.1", false },
        { "ended after the second rename", true, false, false, "new browser", "139.0.1", true },
        { "ended after the second rename, before the version's", true, true, false, "new browser", "140.0.1", true },
        { "unpacked but not yet renamed in, the version staged", true, true, true, "new browser", "139.0.1", true },
    };
    for (auto const& c : cases) {
        test_support::ScratchDirectory scratch;
        auto const runtime = scratch.path() / "browser-runtime";
        auto const aside = runtime / ".download" / "replaced-current";
        fs::create_directories(aside / "chrome-linux64");
        test_support::write_file(aside / "chrome-linux64" / "chrome", "old browser");
        test_support::write_file(runtime / "version.txt", "139.0.1\n");
        if (c.current) {
            fs::create_directories(runtime / "current" / "chrome-linux64");
            test_support::write_file(runtime / "current" / "chrome-linux64" / "chrome", "new browser");
        }
        if (c.staged_version)
            test_support::write_file(runtime / ".download" / "version.txt", "140.0.1\n");
        if (c.extracted) {
            fs::create_directories(runtime / ".download" / "extracted" / "chrome-linux64");
            test_support::write_file(runtime / ".download" / "extracted" / "chrome-linux64" / "chrome", "newer browser");
        }

        // Nothing asks for the repair; building the manager and refreshing it has to be enough.
        BrowserRuntimeManager const manager(runtime, BrowserRuntimeOptions {});
        auto const status = manager.refresh();
        EXPECT_EQ(status.phase, Phase::Ready) << c.what;
        EXPECT_EQ(status.version, c.expected_version) << c.what;
        // The disk is checked besides the status, since a later start of the program reads only
        // the files.
        EXPECT_EQ(test_support::read_file(runtime / "current" / "chrome-linux64" / "chrome"), c.expected_executable) << c.what;
        EXPECT_EQ(test_support::read_file(runtime / "version.txt"), c.expected_version + "\n") << c.what;
        EXPECT_EQ(fs::exists(aside), c.aside_remains) << c.what;
    }
}

TEST_F(BrowserRuntimeManagerTest, TheStatusRecordHasEveryKeyInOrder)
{
    auto const json = manager().refresh().to_json_value();
    std::vector<std::string> keys;
    // The order matters to the comparison below, so the value has to keep its keys as they were
    // inserted; nlohmann's default object would sort them.
    for (auto const& [key, value] : json.items())
        keys.push_back(key);
    // The record's keys, then the ordering mark it was stamped with.
    EXPECT_THAT(keys, testing::ElementsAre("phase", "installed", "supported", "systemBrowserAvailable", "downloadedBytes", "totalBytes", "bytesPerSecond", "message", "version", "selectedBrowser", "installPath", "sequence"));
    EXPECT_EQ(json["phase"], "notInstalled");
    // Fields without a value stay in the record as null, so a reader finds the same keys every
    // time.
    EXPECT_TRUE(json["bytesPerSecond"].is_null());
    EXPECT_TRUE(json["version"].is_null());
}

TEST_F(BrowserRuntimeManagerTest, TheLastStartOfABrowserDecidesWhetherItIsOffered)
{
    constexpr char const* kExit = "受控浏览器启动后随即退出（退出码 1）：no usable display";
    fs::path const system = "/usr/bin/chromium";
    struct Case {
        char const* what;
        std::optional<BrowserStart> last;
        Phase phase;
        std::string message;
        bool system_available;
        std::optional<std::string> selected;
    };
    std::string const managed_failed = std::string("Zorvane 内置 Chrome for Testing 上次未能启动：") + kExit;
    // A failure counts only against the browser whose path it names. When the system browser
    // failed, the installed one is still ready and selected, and only the system browser stops
    // being available.
    Case const cases[] = {
        { "no start yet", std::nullopt, Phase::Ready, kRuntimeReadyText, true, kManagedBrowserLabel },
        { "the installed browser started", BrowserStart { executable(), std::nullopt }, Phase::Ready, kRuntimeReadyText, true, kManagedBrowserLabel },
        // The bridge keeps starting the installed browser while it is
        // there, so the system browser is no way out either.
        { "the installed browser failed", BrowserStart { executable(), kExit }, Phase::NotInstalled, managed_failed, false, std::nullopt },
        { "the system browser failed", BrowserStart { system, kExit }, Phase::Ready, kRuntimeReadyText, false, kManagedBrowserLabel },
    };
    install("140.0.1\n");
    m_system_browser = system;
    for (auto const& c : cases) {
        **m_last_start->lock() = c.last;
        // At start-up and on every later look.
        BrowserRuntimeManager const fresh(root(), { .config = manager().config(), .find_system_browser = [&] { return m_system_browser; }, .last_start = m_last_start });
        // The fresh manager meets the record while starting up. The fixture's manager was built in
        // the first round, when no start was noted, so the later rounds show that a refresh reads
        // the record again.
        for (auto const& status : { fresh.refresh(), manager().refresh() }) {
            EXPECT_EQ(status.phase, c.phase) << c.what;
            EXPECT_EQ(status.installed, c.phase == Phase::Ready) << c.what;
            EXPECT_EQ(status.message, c.message) << c.what;
            // version.txt is there in every round, but its version is held back while the browser
            // is not offered.
            EXPECT_EQ(status.version, c.phase == Phase::Ready ? std::optional<std::string>("140.0.1") : std::nullopt) << c.what;
            EXPECT_EQ(status.systemBrowserAvailable, c.system_available) << c.what;
            EXPECT_EQ(status.selectedBrowser, c.selected) << c.what;
        }
    }
    EXPECT_TRUE(m_shell.emitted_events().empty());
}

TEST_F(BrowserRuntimeManagerTest, StartReplacesAnInstalledBrowserThatFailedItsLastStartAndForgetsTheFailure)
{
    install("139.0.0\n");
    serve_archive();
    // Without this failure the browser on disk would be valid, and `start` would answer Ready
    // without downloading.
    note_start(executable(), "受控浏览器启动后随即退出（退出码 1）：broken");
    // Atomic because the task, which may run on another thread, does the counting.
    std::atomic<int> replaced { 0 };

    auto const started = manager().start(m_shell, { .before_replacing_browser = [&] { ++replaced; } });
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->phase, Phase::Resolving);
    // `start` returns while the task is still to do its work; the files and the last events are
    // settled only after this.
    m_shell.task_runtime().wait_for_tasks_for_testing();

    EXPECT_EQ(test_support::read_file(executable()), "#!/bin/sh\necho new\n");
    EXPECT_EQ(replaced, 1);
    // The new browser has the same path as the old one, so a failure left in the record would
    // count against it.
    EXPECT_EQ(failed_start_of(m_last_start.get(), executable()), std::nullopt) << "the new browser has not been started yet";
    auto const status = manager().refresh();
    EXPECT_EQ(status.phase, Phase::Ready) << status.message;
    EXPECT_TRUE(status.installed);
    EXPECT_EQ(status.version, "140.0.1");
    ASSERT_FALSE(emitted().empty());
    EXPECT_EQ(emitted().back().phase, Phase::Ready);
    EXPECT_EQ(emitted().back().message, kInstallCompleteText);

    // A system browser's failure is not the installed one's to forget.
    note_start("/usr/bin/chromium", "gone");
    forget_start_of(m_last_start.get(), executable());
    EXPECT_EQ(failed_start_of(m_last_start.get(), "/usr/bin/chromium"), "gone");
}

TEST_F(BrowserRuntimeManagerTest, ASecondStartWhileBusyStartsNoSecondTask)
{
    // The task stays in the queue, which keeps the manager busy for the second call.
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto const first = manager().start(m_shell);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->phase, Phase::Resolving);
    EXPECT_EQ(first->message, "正在查询官方稳定版 Chromium…");
    EXPECT_EQ(generation(), 1u);
    EXPECT_EQ(m_shell.events_named(kBrowserRuntimeEvent).size(), 1u);

    auto const second = manager().start(m_shell);
    ASSERT_TRUE(second);
    // The second caller gets the status of the task already under way, not an error.
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(generation(), 1u);
    EXPECT_EQ(m_shell.events_named(kBrowserRuntimeEvent).size(), 1u);
    // Either way of handing over a task counts, and together there must be one.
    EXPECT_EQ(m_shell.task_runtime().blocking_count() + m_shell.task_runtime().spawned_count(), 1u);
}

TEST_F(BrowserRuntimeManagerTest, StartWithAValidRuntimeAnswersReadyWithoutATaskEvenAfterAFailure)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    ASSERT_TRUE(manager().start(m_shell));
    // Plays the queued task's failure. It carries generation 1, the number given by the start
    // above, and is therefore accepted.
    ASSERT_TRUE(finish_download(m_shell, manager().inner(), 1, std::unexpected("broken"), {}));
    EXPECT_EQ(manager().refresh().phase, Phase::Failed);
    // The last check must see only what the second start emits.
    m_shell.clear_events();

    // The browser appears by other means than the failed download. `start` looks at the disk
    // first, so the old failure does not force another one.
    install("141.0.0\n");
    auto const status = manager().start(m_shell);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phase, Phase::Ready);
    EXPECT_TRUE(status->installed);
    EXPECT_EQ(status->version, "141.0.0");
    EXPECT_EQ(status->selectedBrowser, kManagedBrowserLabel);
    EXPECT_EQ(status->message, kRuntimeReadyText);
    EXPECT_EQ(generation(), 1u);
    EXPECT_TRUE(m_shell.emitted_events().empty());
}

TEST_F(BrowserRuntimeManagerTest, CancelDuringTheDownloadKeepsItsCountsAndDropsTheOldTasksLateChanges)
{
    serve_archive(/*hold=*/true);
    ASSERT_TRUE(manager().start(m_shell));
    // Without this wait the refresh below could still find the manager resolving. Once the
    // response is held, the version is known and one byte has been counted.
    ASSERT_TRUE(m_http->wait_for_held(1));
    auto const downloading = manager().refresh();
    ASSERT_EQ(downloading.phase, Phase::Downloading);
    EXPECT_EQ(downloading.version, "140.0.1");
    EXPECT_EQ(downloading.downloadedBytes, 1u);

    auto const cancelled = manager().cancel(m_shell);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->phase, Phase::Cancelled);
    EXPECT_EQ(cancelled->message, kRuntimeDownloadPausedText);
    EXPECT_EQ(cancelled->version, "140.0.1");
    EXPECT_EQ(cancelled->downloadedBytes, 1u);
    EXPECT_FALSE(cancelled->bytesPerSecond);
    // The start made it 1 and the cancel 2, so whatever the old task sends with 1 is now out of
    // date.
    EXPECT_EQ(generation(), 2u);
    // Let the old task end first: it must not put a failure after the cancelled status, and the
    // events counted next must be final.
    m_shell.task_runtime().wait_for_tasks_for_testing();
    EXPECT_EQ(emitted().back().phase, Phase::Cancelled);

    // What the old task might still send changes nothing.
    auto const events = m_shell.events_named(kBrowserRuntimeEvent).size();
    update_status(m_shell, manager().inner(), 1, progress_made(5000, 1.0));
    // False tells the caller that the result was dropped, so a version finished too late does not
    // turn the status to Ready.
    EXPECT_FALSE(finish_download(m_shell, manager().inner(), 1, "140.0.1", {}));
    EXPECT_EQ(manager().refresh(), *cancelled);
    EXPECT_EQ(m_shell.events_named(kBrowserRuntimeEvent).size(), events);
    EXPECT_FALSE(fs::exists(root() / "current"));

    // Queued, so that the new task cannot move on before its first status is checked.
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto const again = manager().start(m_shell);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->phase, Phase::Resolving);
    // A new start resumes nothing: the count returns to 0, the total to the estimate, and the
    // version is unknown until the manifest is read again.
    EXPECT_EQ(again->downloadedBytes, 0u);
    EXPECT_EQ(again->totalBytes, kEstimatedArchiveBytes);
    EXPECT_EQ(again->version, std::nullopt);
    EXPECT_EQ(generation(), 3u);
}

TEST_F(BrowserRuntimeManagerTest, CancelOutsideResolvingAndDownloadingChangesNothing)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    auto const idle = manager().cancel(m_shell);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->phase, Phase::NotInstalled);

    ASSERT_TRUE(manager().start(m_shell));
    // These two changes bring the queued task to the installing phase without any download.
    update_status(m_shell, manager().inner(), 1, version_known("140.0.1"));
    update_status(m_shell, manager().inner(), 1, archive_complete(4096));
    m_shell.clear_events();
    // Installation replaces files, and a cancel no longer stops it. The call still succeeds and
    // returns the unchanged status.
    auto const installing = manager().cancel(m_shell);
    ASSERT_TRUE(installing);
    EXPECT_EQ(installing->phase, Phase::Installing);
    EXPECT_EQ(installing->message, "下载完成，正在校验并安装…");
    EXPECT_EQ(installing->downloadedBytes, 4096u);
    // The generation has to stay 1, or the running installation's own result would be dropped as
    // out of date.
    EXPECT_EQ(generation(), 1u);
    EXPECT_TRUE(m_shell.emitted_events().empty());
    // The installation still finishes.
    EXPECT_TRUE(finish_download(m_shell, manager().inner(), 1, "140.0.1", {}));
    EXPECT_EQ(manager().inner()->lock().value()->status.message, kInstallCompleteText);
}

TEST_F(BrowserRuntimeManagerTest, TheTasksChangesSetTheirFields)
{
    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    ASSERT_TRUE(manager().start(m_shell));
    auto const& inner = manager().inner();
    // Returns a copy and lets go of the lock at once. Keeping the guard would block
    // `update_status`, which has to change the same state.
    auto status = [&] { return inner->lock().value()->status; };

    update_status(m_shell, inner, 1, version_known("140.0.1"));
    EXPECT_EQ(status().phase, Phase::Downloading);
    EXPECT_EQ(status().message, "正在下载 Chromium 140.0.1…");
    update_status(m_shell, inner, 1, length_known(2000));
    EXPECT_EQ(status().totalBytes, 2000u);
    // 3000 bytes in 2 seconds give 1500 per second. They are also more than the announced 2000, so
    // the total rises with them and the progress does not pass 100 percent.
    update_status(m_shell, inner, 1, progress_made(3000, 2.0));
    EXPECT_EQ(status().downloadedBytes, 3000u);
    EXPECT_EQ(status().totalBytes, 3000u);
    EXPECT_EQ(status().bytesPerSecond, 1500.0);
    // The final size replaces both counts, and the speed is cleared because nothing is being
    // downloaded any more.
    update_status(m_shell, inner, 1, archive_complete(3500));
    EXPECT_EQ(status().phase, Phase::Installing);
    EXPECT_EQ(status().totalBytes, 3500u);
    EXPECT_FALSE(status().bytesPerSecond);
    // One event comes from the start and one from each of the four changes.
    EXPECT_EQ(m_shell.events_named(kBrowserRuntimeEvent).size(), 5u);

    // A failure changes the phase and the message but keeps the version and the counts the task
    // had reached. The task's handle is given up.
    ASSERT_TRUE(finish_download(m_shell, inner, 1, std::unexpected("浏览器压缩包中没有找到预期的可执行文件。"), {}));
    EXPECT_EQ(status().phase, Phase::Failed);
    EXPECT_FALSE(status().installed);
    EXPECT_EQ(status().version, "140.0.1");
    EXPECT_EQ(status().downloadedBytes, 3500u);
    EXPECT_EQ(status().message, "浏览器压缩包中没有找到预期的可执行文件。");
    EXPECT_FALSE(inner->lock().value()->task);
}

TEST_F(BrowserRuntimeManagerTest, RefreshFollowsTheDiskOnlyWhenNotBusy)
{
    install("140.0.1\n");
    EXPECT_EQ(manager().refresh().phase, Phase::Ready);
    // version.txt stays behind, but without its browser it must not be reported.
    fs::remove_all(root() / "current");
    auto const gone = manager().refresh();
    EXPECT_EQ(gone.phase, Phase::NotInstalled);
    EXPECT_EQ(gone.version, std::nullopt);
    EXPECT_EQ(gone.message, kDownloadNeededText);

    m_shell.task_runtime().set_mode_for_testing(platform::FakeTaskMode::Queued);
    ASSERT_TRUE(manager().start(m_shell));
    update_status(m_shell, manager().inner(), 1, version_known("140.0.1"));
    // A browser turns up on disk during the download. The phase, message and installed flag belong
    // to the task and stay, while the system browser and the selected one are looked up again.
    install();
    m_system_browser = "/usr/bin/chromium";
    auto const downloading = manager().refresh();
    EXPECT_EQ(downloading.phase, Phase::Downloading);
    EXPECT_FALSE(downloading.installed);
    EXPECT_EQ(downloading.message, "正在下载 Chromium 140.0.1…");
    EXPECT_TRUE(downloading.systemBrowserAvailable);
    EXPECT_EQ(downloading.selectedBrowser, kManagedBrowserLabel);

    ASSERT_TRUE(manager().cancel(m_shell));
    // With the installed browser gone the system one is selected. The phase stays Cancelled and
    // does not fall back to NotInstalled, so the user still sees that the download was paused.
    fs::remove_all(root() / "current");
    auto const cancelled = manager().refresh();
    EXPECT_EQ(cancelled.phase, Phase::Cancelled);
    EXPECT_EQ(cancelled.message, kRuntimeDownloadPausedText);
    EXPECT_EQ(cancelled.selectedBrowser, "chromium");
}

TEST_F(BrowserRuntimeManagerTest, APoisonedLockAnswersWithTheTextsAndChangesNothing)
{
    // From here on taking the lock fails. Each operation answers that with a text of its own:
    // refresh in a failed status, the other two as errors.
    manager().inner()->poison_for_testing();
    auto const status = manager().refresh();
    EXPECT_EQ(status.phase, Phase::Failed);
    EXPECT_EQ(status.message, "无法读取内置浏览器状态。");
    // The root is known without the locked state, so it can still be reported.
    EXPECT_EQ(status.installPath, root().string());
    EXPECT_EQ(manager().start(m_shell), std::unexpected(std::string("无法读取内置浏览器下载状态。")));
    EXPECT_EQ(manager().cancel(m_shell), std::unexpected(std::string("无法取消内置浏览器下载。")));
    // The first start makes the generation 1, so 0 is the number of a manager that has not
    // started. The change is thus dropped because of the lock and not because its number is old.
    update_status(m_shell, manager().inner(), 0, version_known("1"));
    EXPECT_FALSE(finish_download(m_shell, manager().inner(), 0, "1", {}));
    EXPECT_TRUE(m_shell.emitted_events().empty());
}

TEST_F(BrowserRuntimeManagerTest, AnUnsupportedPlatformRefusesToStart)
{
    BrowserRuntimeConfig config;
    config.package = { .supported = false };
    BrowserRuntimeManager const unsupported(root(), { .config = config });
    auto const status = unsupported.refresh();
    EXPECT_FALSE(status.supported);
    EXPECT_EQ(status.message, kNoPackageText);
    // This is an error and not a status with the phase Failed, because no task was ever tried.
    EXPECT_EQ(unsupported.start(m_shell), std::unexpected(std::string(kNoPackageText)));
}

TEST_F(BrowserRuntimeManagerTest, AWholeDownloadReplacesTheInstalledBrowserAndReportsEachStep)
{
    // A broken old browser (an empty executable) and a cancelled download's leftovers.
    fs::create_directories(executable().parent_path());
    // Being empty, it does not count as installed, so `start` goes on to download.
    test_support::write_file(executable(), "");
    test_support::write_file(root() / "current" / "old-file", "old");
    test_support::write_file(root() / "version.txt", "139.0.0\n");
    fs::create_directories(root() / ".download" / "leftover");
    serve_archive();
    std::atomic<int> replaced { 0 };
    std::atomic<int> installed { 0 };
    m_system_browser = "/usr/bin/chromium";

    // The first hook runs before the old browser is replaced and the second after the
    // installation; each must run exactly once.
    auto const started = manager().start(m_shell, { .before_replacing_browser = [&] { ++replaced; }, .after_install = [&] { ++installed; } });
    ASSERT_TRUE(started);
    m_shell.task_runtime().wait_for_tasks_for_testing();

    auto const status = manager().refresh();
    EXPECT_EQ(status.phase, Phase::Ready) << status.message;
    EXPECT_EQ(status.version, "140.0.1");
    EXPECT_EQ(test_support::read_file(executable()), "#!/bin/sh\necho new\n");
    EXPECT_EQ(test_support::read_file(root() / "version.txt"), "140.0.1\n");
    // The working directory goes as a whole, with the earlier leftovers and the old browser that
    // was set aside.
    EXPECT_FALSE(fs::exists(root() / ".download"));
    EXPECT_FALSE(fs::exists(root() / "current" / "old-file"));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(installed, 1);

    auto const events = emitted();
    // Resolving, the version, the length, installing and ready make five events. Progress may add
    // others before the last two, so those are counted from the end.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front().phase, Phase::Resolving);
    EXPECT_EQ(events[1].phase, Phase::Downloading);
    EXPECT_EQ(events[2].totalBytes, test_support::read_file(m_scratch.path() / "made.zip")->size());
    EXPECT_EQ(events[events.size() - 2].phase, Phase::Installing);
    EXPECT_EQ(events.back().phase, Phase::Ready);
    EXPECT_EQ(events.back().message, kInstallCompleteText);
    EXPECT_TRUE(events.back().installed);
    auto const requests = m_http->requests();
    // One request for the manifest and one for the archive, in that order, with nothing fetched
    // twice.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "https://manifest.test/chrome-for-testing/manifest.json");
    EXPECT_EQ(requests[1].url, kArchiveUrl);
}

TEST_F(BrowserRuntimeManagerTest, ATaskThatCannotBeSpawnedFails)
{
    m_shell.task_runtime().fail_spawns_for_testing(true);
    auto const status = manager().start(m_shell);
    // The call itself succeeds; the failure is reported in the status, as it is for a task that
    // ran and failed.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phase, Phase::Failed);
    EXPECT_THAT(status->message, testing::StartsWith("浏览器安装任务意外结束："));
    // No handle may remain for a task that never ran.
    EXPECT_FALSE(manager().inner()->lock().value()->task);
}

}
