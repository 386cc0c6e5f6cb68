// The browser-runtime download task over libcurl against a loopback HTTPS
// server: a whole download through the manager, every refusal of the
// manifest, the transfer and the archive (each leaving an installed
// browser as it was), the whole-request limit, and a cancel with a restart.
#include "desktop/browser_runtime/archive_plan.h"
#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "desktop/browser_runtime/runtime_install.h"
#include "desktop/records/result.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/curl_http_client.h"
#include "support/browser_archives.h"
#include "support/ends_by_itself.h"
#include "support/file_contents.h"
#include "support/hub_server.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace desktop;
using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;
using Phase = BrowserRuntimePhase;

constexpr char const* kRepository = "/o/n/resolve/r/";
constexpr char const* kManifestName = "manifest.json";
constexpr char const* kArchiveName = "chrome-linux64.zip";

// One certificate for the whole suite; openssl takes a moment.
class Certificates {
public:
    static test_support::TestCertificate const* get()
    {
        static Certificates certificates;
        return certificates.m_made ? &*certificates.m_made : nullptr;
    }

private:
    Certificates() { m_made = test_support::make_loopback_certificate(m_scratch.path()); }
    test_support::ScratchDirectory m_scratch;
    std::optional<test_support::TestCertificate> m_made;
};

// Public: the table of refusals arranges each case through it.
class RuntimeDownloadTest : public testing::Test {
public:
    void SetUp() override
    {
        auto const* certificate = Certificates::get();
        ASSERT_NE(certificate, nullptr);
        m_ca_file = certificate->certificate;
        fs::create_directories(files());
        m_server = test_support::HubServer::start(files(), m_scratch.path(), test_support::HubServer::Tls { certificate->certificate, certificate->key });
        ASSERT_NE(m_server, nullptr);
        auto http = platform::CurlHttpClient::create();
        ASSERT_TRUE(http);
        m_shell.managed_state().manage<platform::HttpClient>(std::shared_ptr<platform::HttpClient>(*http));
        serve_manifest(archive_url());
        serve_archive(test_support::browser_entries());
    }

    fs::path files() const { return m_scratch.path() / "files"; }
    fs::path root() const { return m_scratch.path() / "browser-runtime"; }
    fs::path staging() const { return root() / ".download"; }
    // With the user part `m_user` ("name:password@") when a test sets one.
    std::string prefix() const
    {
        auto endpoint = m_server->endpoint();
        return endpoint.insert(endpoint.find("://") + 3, m_user) + kRepository;
    }
    std::string shown_prefix() const { return m_server->endpoint() + kRepository; }
    std::string archive_url() const { return prefix() + kArchiveName; }

    BrowserRuntimeConfig config() const
    {
        BrowserRuntimeConfig config;
        config.package = { .supported = true, .platform_key = "linux64", .executable = "chrome-linux64/chrome" };
        config.endpoints.manifest_url = prefix() + kManifestName;
        config.endpoints.trusted_prefix = prefix();
        config.endpoints.ca_file = m_ca_file;
        config.endpoints.connect_timeout = std::chrono::seconds(10);
        config.endpoints.request_timeout = m_request_timeout;
        return config;
    }

    BrowserRuntimeManager& manager()
    {
        if (!m_manager)
            m_manager.emplace(root(), BrowserRuntimeOptions { .config = config() });
        return *m_manager;
    }

    void serve_manifest(std::string const& url, std::string const& platform = "linux64")
    {
        test_support::write_file(files() / kManifestName, test_support::manifest_json("140.0.7339.80", { { platform, url } }));
    }

    void serve_archive(json entries)
    {
        ASSERT_TRUE(test_support::make_archive(files() / kArchiveName, std::move(entries)));
    }

    // The task's body on this thread, as the manager's task runs it.
    Result<std::string> download()
    {
        return download_and_install_runtime(m_shell, { .inner = manager().inner(), .generation = 0, .root = root(), .config = config() });
    }

    // An installed browser whose every byte a failed download must leave.
    void install_old_browser()
    {
        fs::create_directories(root() / "current" / "chrome-linux64");
        test_support::write_file(root() / "current" / "chrome-linux64" / "chrome", "old browser");
        test_support::write_file(root() / "version.txt", "139.0.1\n");
    }

    void expect_old_browser_untouched(std::string const& what) const
    {
        EXPECT_EQ(test_support::read_file(root() / "current" / "chrome-linux64" / "chrome"), "old browser") << what;
        EXPECT_EQ(test_support::read_file(root() / "version.txt"), "139.0.1\n") << what;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto const& entry : fs::recursive_directory_iterator(root() / "current"))
            ++entries;
        EXPECT_EQ(entries, 2u) << what;
    }

    std::size_t requests_for(std::string const& name) const { return m_server->requests_for(name).size(); }

    test_support::ScratchDirectory m_scratch;
    fs::path m_ca_file;
    std::unique_ptr<test_support::HubServer> m_server;
    platform::FakeShell m_shell;
    std::chrono::milliseconds m_request_timeout { std::chrono::seconds(60) };
    std::string m_user;
    std::optional<BrowserRuntimeManager> m_manager;
};

TEST_F(RuntimeDownloadTest, InstallsTheStableBuildThroughTheManager)
{
    auto entries = test_support::browser_entries();
    entries.push_back({ { "name", "chrome-linux64/chrome_sandbox" }, { "data", "helper" }, { "mode", 04755 } });
    serve_archive(entries);
    auto const archive_bytes = fs::file_size(files() / kArchiveName);

    ASSERT_TRUE(manager().start(m_shell));
    m_shell.task_runtime().wait_for_tasks_for_testing();

    auto const status = manager().refresh();
    ASSERT_EQ(status.phase, Phase::Ready) << status.message;
    EXPECT_EQ(status.version, "140.0.7339.80");
    EXPECT_EQ(status.downloadedBytes, archive_bytes);
    EXPECT_EQ(status.totalBytes, archive_bytes);
    auto const browser = root() / "current" / "chrome-linux64";
    struct stat metadata {};
    ASSERT_EQ(::stat((browser / "chrome").c_str(), &metadata), 0);
    EXPECT_EQ(metadata.st_mode, S_IFREG | 0755);
    ASSERT_EQ(::stat((browser / "chrome_sandbox").c_str(), &metadata), 0);
    EXPECT_EQ(metadata.st_mode, S_IFREG | 0755);
    EXPECT_EQ(fs::read_symlink(browser / "chrome-wrapper"), "chrome");
    EXPECT_EQ(test_support::read_file(root() / "version.txt"), "140.0.7339.80\n");
    EXPECT_FALSE(fs::exists(staging()));

    std::vector<std::string> phases;
    for (auto const& event : m_shell.events_named(kBrowserRuntimeEvent)) {
        auto phase = event.payload["phase"].get<std::string>();
        if (phases.empty() || phases.back() != phase)
            phases.push_back(std::move(phase));
    }
    EXPECT_THAT(phases, testing::ElementsAre("resolving", "downloading", "installing", "ready"));
    auto const last = m_shell.events_named(kBrowserRuntimeEvent).back().payload;
    EXPECT_EQ(last["message"], kInstallCompleteText);
    EXPECT_EQ(last["selectedBrowser"], kManagedBrowserLabel);
    EXPECT_EQ(requests_for(kManifestName), 1u);
    EXPECT_EQ(requests_for(kArchiveName), 1u);
}

TEST_F(RuntimeDownloadTest, ABodyWithoutALengthKeepsTheEstimateAndIsReportedAsItArrives)
{
    serve_archive(json::array({
        { { "name", "chrome-linux64/chrome" }, { "data", "#!/bin/sh\n" }, { "mode", 0755 } },
        { { "name", "chrome-linux64/resources.pak" }, { "size", 400000 }, { "stored", true } },
    }));
    m_server->set_scenario(R"({"files": {"chrome-linux64.zip": {"chunked": true, "chunk_bytes": 4096}}})");
    auto const installed = download();
    ASSERT_TRUE(installed) << installed.error();
    auto const status = manager().refresh();
    EXPECT_EQ(status.totalBytes, kEstimatedArchiveBytes);
    EXPECT_EQ(status.downloadedBytes, fs::file_size(files() / kArchiveName));
}

TEST_F(RuntimeDownloadTest, EveryRefusalLeavesTheInstalledBrowserAsItWas)
{
    struct Case {
        char const* what;
        std::function<void(RuntimeDownloadTest&)> arrange;
        std::string expected; // the whole text, or its beginning when it ends in "："
        bool archive_requested;
    };
    auto const manifest_text = [](std::string text) {
        return [text](RuntimeDownloadTest& test) { test_support::write_file(test.files() / kManifestName, text); };
    };
    auto const manifest_url = [](std::function<std::string(RuntimeDownloadTest&)> url) {
        return [url](RuntimeDownloadTest& test) { test.serve_manifest(url(test)); };
    };
    auto const scenario = [](std::string rules) { return [rules](RuntimeDownloadTest& test) { test.m_server->set_scenario(rules); }; };
    auto const archive = [](json entries) { return [entries](RuntimeDownloadTest& test) { test.serve_archive(entries); }; };
    auto const with_browser = [](json more) {
        auto entries = test_support::browser_entries();
        for (auto& entry : more)
            entries.push_back(entry);
        return entries;
    };
    auto const file = [](char const* name) { return json { { "name", name }, { "data", "x" } }; };
    auto const link = [](char const* name, char const* target) { return json { { "name", name }, { "kind", "link" }, { "target", target } }; };

    Case const cases[] = {
        { "manifest refused", scenario(R"({"files": {"manifest.json": {"status": 503}}})"), "Chromium 稳定版信息返回异常：", false },
        { "manifest not JSON", manifest_text("<html>"), "无法解析 Chromium 稳定版信息：", false },
        { "manifest with a repeated key",
            manifest_text(R"({"channels": {"Stable": {"version": "1", "version": "2", "downloads": {"chrome": []}}}})"), "无法解析 Chromium 稳定版信息：", false },
        { "manifest with a value of another type", manifest_text(R"({"channels": {"Stable": {"version": 1, "downloads": {"chrome": []}}}})"), "无法解析 Chromium 稳定版信息：", false },
        { "manifest larger than its limit", manifest_text(std::string(5 * 1024 * 1024, ' ')), "无法解析 Chromium 稳定版信息：", false },
        { "no entry for this platform", [](RuntimeDownloadTest& test) { test.serve_manifest(test.archive_url(), "mac-arm64"); }, "官方稳定版没有提供 linux64 浏览器包。", false },
        { "address without TLS", manifest_url([](RuntimeDownloadTest& test) { return "http://127.0.0.1:" + std::to_string(test.m_server->port()) + kRepository + kArchiveName; }), kUntrustedDownloadText, false },
        { "address on another host", manifest_url([](RuntimeDownloadTest&) { return std::string("https://storage.example/chrome-for-testing-public/x.zip"); }), kUntrustedDownloadText, false },
        { "address shorter than the prefix", manifest_url([](RuntimeDownloadTest& test) { return test.prefix().substr(0, test.prefix().size() - 1); }), kUntrustedDownloadText, false },
        { "address leaving the prefix by dot segments",
            manifest_url([](RuntimeDownloadTest& test) { return test.prefix() + "../../../../mirror/" + kArchiveName; }), kUntrustedDownloadText, false },
        { "address leaving the prefix by encoded dot segments",
            manifest_url([](RuntimeDownloadTest& test) { return test.prefix() + "%2e%2e/%2E%2E/.%2e/%2e./mirror/" + kArchiveName; }), kUntrustedDownloadText, false },
        { "address leaving the prefix by encoded separators",
            manifest_url([](RuntimeDownloadTest& test) { return test.prefix() + "x%2f..%2F..%5c..%5C..%2f..%2fmirror/" + kArchiveName; }), kUntrustedDownloadText, false },
        { "archive refused", scenario(R"({"files": {"chrome-linux64.zip": {"status": 404}}})"), "内置 Chromium 下载服务返回异常：", true },
        { "redirect to http", scenario(R"({"files": {"chrome-linux64.zip": {"redirect": "http://127.0.0.1:{port}/mirror/chrome-linux64.zip"}}})"), "内置 Chromium 下载失败：", true },
        { "declared length above the limit", scenario(R"({"files": {"chrome-linux64.zip": {"announce_length": 500000001}}})"), kArchiveSizeLimitText, true },
        { "declared length at the limit, then a short body", scenario(R"({"files": {"chrome-linux64.zip": {"announce_length": 500000000}}})"), "内置 Chromium 下载中断：", true },
        { "connection closed early", scenario(R"({"files": {"chrome-linux64.zip": {"drop_after": 100}}})"), "内置 Chromium 下载中断：", true },
        { "not a ZIP archive", [](RuntimeDownloadTest& test) { test_support::write_file(test.files() / kArchiveName, "not a zip"); }, "浏览器压缩包无效：", true },
        { "an entry climbing out", archive(with_browser({ file("../x") })), kUnsafeArchivePathText, true },
        { "an absolute entry", archive(with_browser({ file("/tmp/zorvane-absolute-entry") })), kUnsafeArchivePathText, true },
        { "a link to /etc and an entry through it", archive(with_browser({ link("etc", "/etc"), file("etc/zorvane-through-link") })), kUnsafeArchivePathText, true },
        { "a link climbing out", archive(with_browser({ link("chrome-linux64/up", "../../../outside") })), kUnsafeArchivePathText, true },
        { "a declared size smaller than the data", archive(with_browser({ { { "name", "big" }, { "size", 5000 }, { "declared_size", 10 } } })), "无法解压内置 Chromium：", true },
        { "a bad CRC", archive(with_browser({ { { "name", "damaged" }, { "size", 5000 }, { "bad_crc", true } } })), "无法解压内置 Chromium：", true },
        { "no executable", archive(json::array({ file("chrome-linux64/other") })), "浏览器压缩包中没有找到预期的可执行文件。", true },
        { "the executable a directory", archive(json::array({ { { "name", "chrome-linux64/chrome" }, { "kind", "dir" } } })), "浏览器压缩包中没有找到预期的可执行文件。", true },
        { "an empty executable", archive(json::array({ { { "name", "chrome-linux64/chrome" }, { "data", "" }, { "mode", 0755 } } })), kRuntimeIncompleteText, true },
        { "an executable nobody may run", archive(json::array({ { { "name", "chrome-linux64/chrome" }, { "data", "#!/bin/sh\n" }, { "mode", 0 } } })), kExecutableMissingText, true },
        { "an executable only readable", archive(json::array({ { { "name", "chrome-linux64/chrome" }, { "data", "#!/bin/sh\n" }, { "mode", 0644 } } })), kExecutableMissingText, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        serve_manifest(archive_url());
        serve_archive(test_support::browser_entries());
        m_server->set_scenario("{}");
        auto const before = requests_for(kArchiveName);
        install_old_browser();
        c.arrange(*this);

        auto const result = download();
        ASSERT_FALSE(result);
        if (c.expected.ends_with("："))
            EXPECT_THAT(result.error(), StartsWith(c.expected));
        else
            EXPECT_EQ(result.error(), c.expected);
        expect_old_browser_untouched(c.what);
        EXPECT_EQ(requests_for(kArchiveName) > before, c.archive_requested);
        if (c.expected == kArchiveSizeLimitText) {
            EXPECT_FALSE(fs::exists(staging() / "chromium.zip"));
        }
        EXPECT_FALSE(fs::exists(staging() / "extracted" / "x"));
        EXPECT_FALSE(fs::exists(m_scratch.path() / "outside"));
    }
    EXPECT_FALSE(fs::exists("/etc/zorvane-through-link"));
    EXPECT_FALSE(fs::exists("/tmp/zorvane-absolute-entry"));
}

// Addresses with a user part (the manifest's, the archive's and the
// trusted prefix all carry one): the failures name them without it.
TEST_F(RuntimeDownloadTest, AFailureNamesTheAddressWithoutItsUserPart)
{
    m_user = "user:s3cret@";
    serve_manifest(archive_url());
    struct Case {
        char const* what;
        std::string rules;
        std::string expected;
    };
    auto const port = std::to_string(m_server->port());
    Case const cases[] = {
        { "manifest refused", R"({"files": {"manifest.json": {"status": 503}}})", "Chromium 稳定版信息返回异常：HTTP 503 from " + shown_prefix() + kManifestName },
        { "archive refused", R"({"files": {"chrome-linux64.zip": {"status": 404}}})", "内置 Chromium 下载服务返回异常：HTTP 404 from " + shown_prefix() + kArchiveName },
        { "archive redirected to http", R"({"files": {"chrome-linux64.zip": {"redirect": "http://user:s3cret@127.0.0.1:{port}/mirror/chrome-linux64.zip"}}})",
            "内置 Chromium 下载失败：redirect to http://127.0.0.1:" + port + "/mirror/chrome-linux64.zip refused: only https is followed" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        m_server->set_scenario(c.rules);
        auto const result = download();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST_F(RuntimeDownloadTest, ABrowserLeftAsideByAnInterruptedReplacementIsPutBackBeforeTheStagingIsCleared)
{
    // The manager has started already; the state appears under a running
    // program, and the task's own start finds it.
    (void)manager();
    install_old_browser();
    fs::create_directories(staging());
    fs::rename(root() / "current", staging() / "replaced-current");
    m_server->set_scenario(R"({"files": {"manifest.json": {"status": 503}}})");

    auto const result = download();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), StartsWith("Chromium 稳定版信息返回异常："));
    expect_old_browser_untouched("after the failed start");
    EXPECT_FALSE(fs::exists(staging() / "replaced-current"));
    EXPECT_TRUE(validate_runtime(root(), config().package));
}

TEST_F(RuntimeDownloadTest, TLSIsVerifiedAgainstTheGivenAuthoritiesOnly)
{
    auto const other = test_support::make_loopback_certificate(m_scratch.path());
    ASSERT_TRUE(other);
    m_ca_file = other->certificate;
    auto const result = download();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), StartsWith("无法读取 Chromium 稳定版信息："));
    EXPECT_EQ(requests_for(kManifestName), 0u);
}

TEST_F(RuntimeDownloadTest, ABodyStillArrivingAfterTheWholeRequestLimitFails)
{
    m_request_timeout = std::chrono::milliseconds(1500);
    m_server->set_scenario(R"({"files": {"chrome-linux64.zip": {"stall_after": 100, "stall_seconds": 20}}})");
    auto const result = download();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), StartsWith("内置 Chromium 下载中断："));
    EXPECT_THAT(result.error(), HasSubstr("timed out"));
}

TEST_F(RuntimeDownloadTest, AManifestSentAByteAtATimeFailsAtTheWholeRequestLimit)
{
    // The line never stalls and the server goes on for an hour; only the
    // limit of the whole request ends it.
    m_request_timeout = std::chrono::milliseconds(1500);
    m_server->set_scenario(R"({"files": {"manifest.json": {"slow_head": 0.2, "slow_seconds": 3600}}})");
    std::optional<decltype(download())> result;
    bool const ended = test_support::ends_by_itself([&] { result = download(); }, [&] { m_server->stop(); });
    EXPECT_TRUE(ended) << "the slow head held the request";
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_THAT(result->error(), StartsWith("无法读取 Chromium 稳定版信息："));
    EXPECT_THAT(result->error(), HasSubstr("timed out"));
    EXPECT_EQ(requests_for(kArchiveName), 0u);
}

TEST_F(RuntimeDownloadTest, ACancelledDownloadStopsAndARestartInstalls)
{
    // The first transfer stalls for an hour after 100 bytes: only the
    // cancel can end it.
    m_server->set_scenario(R"({"files": {"chrome-linux64.zip": {"stall_after": 100, "stall_seconds": 3600, "times": 1}}})");
    ASSERT_TRUE(manager().start(m_shell));
    (void)test_support::wait_until([&] { return manager().refresh().downloadedBytes >= 100; });
    ASSERT_EQ(manager().refresh().downloadedBytes, 100u);

    std::optional<decltype(manager().cancel(m_shell))> cancelled;
    bool const ended = test_support::ends_by_itself(
        [&] {
            cancelled = manager().cancel(m_shell);
            m_shell.task_runtime().wait_for_tasks_for_testing();
        },
        [&] { m_server->stop(); });
    EXPECT_TRUE(ended) << "the cancel waited for the stalled transfer";
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(*cancelled);
    EXPECT_EQ((*cancelled)->phase, Phase::Cancelled);
    EXPECT_EQ((*cancelled)->downloadedBytes, 100u);
    EXPECT_EQ(manager().refresh(), **cancelled);
    EXPECT_TRUE(fs::exists(staging() / "chromium.zip"));

    auto const again = manager().start(m_shell);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->phase, Phase::Resolving);
    EXPECT_EQ(again->downloadedBytes, 0u);
    m_shell.task_runtime().wait_for_tasks_for_testing();
    auto const status = manager().refresh();
    EXPECT_EQ(status.phase, Phase::Ready) << status.message;
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(requests_for(kArchiveName), 2u);
}

}
