/*
 * Drives the browser side of the ChatGPT bridge against real processes and loopback sockets. Shell
 * scripts written into a scratch directory play the browser executable, and a scripted DevTools
 * endpoint plays a browser that is already running. The cases go from reading a version and
 * building a command line, through holding and freeing the debug port, to whole connects that
 * adopt, launch, cancel or fail. What a script did is read back from files it leaves in its own
 * directory, such as its arguments and the pids of its processes.
 */
#include "desktop/chatgpt_bridge/browser_exit_reason.h"
#include "desktop/chatgpt_bridge/browser_launch.h"
#include "desktop/chatgpt_bridge/browser_version.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/debug_port.h"

#include "core/sys.h"
#include "core/text.h"
#include "core/utf8.h"
#include "support/ends_by_itself.h"
#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"
#include "support/scripted_devtools_endpoint.h"
#include "support/wait_until.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <chrono>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using test_support::EndpointConnection;
using test_support::ScriptedEndpoint;

using test_support::in;

// Binding port 0 lets the system choose an unused port. The listener is closed on return, so the
// number is free again but not reserved, and another process could take it before the test does. A
// failed bind gives 0, which the debug port check refuses.
std::uint16_t free_port()
{
    auto listener = core::TcpListener::bind_loopback(0);
    EXPECT_TRUE(listener);
    return listener ? listener->port() : 0;
}

// Copies each line into a string of its own, so that the result can be compared with a list of
// expected arguments and does not depend on the text passed in.
std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    for (auto line : core::split_lines(text))
        lines.emplace_back(line);
    return lines;
}

// Waits until the process is gone (reaped, or a zombie about to be).
bool process_ends(pid_t pid, std::chrono::milliseconds wait = 3s)
{
    return test_support::wait_until([&] { return test_support::process_has_ended(pid); }, wait);
}

// Gives each test its own scratch directory: scripts and the files they write live under "bin",
// the browser profile under "data". A script finds its directory from $0, so tests read its
// records back through bin().
class FakeBrowser : public ::testing::Test {
protected:
    // A browser stand-in: `--version` prints `version_line` (exit status
    // `version_status`); a launch records its arguments one per line, starts
    // a helper child (its pid recorded) and then sleeps, never listening.
    std::filesystem::path write_browser(std::string const& version_line, int version_status = 0, std::string const& version_extra = {})
    {
        // The path is fixed, so a second call in the same test replaces the earlier script.
        auto const path = scratch.path() / "bin" / "fake-browser";
        std::filesystem::create_directories(path.parent_path());
        // The extra text is pasted in as shell code ahead of the version line, so it can use $dir,
        // and an exec in it keeps the version line from being printed. In a launch, the final exec
        // keeps the shell's pid, so the launched process itself becomes the sleep.
        test_support::write_file(path, fmt::format(R"(#!/bin/sh
dir=$(dirname "$0")
if [ "$1" = --version ]; then
    {}
    echo "{}"
    exit {}
fi
printf '%s\n' "$@" > "$dir/arguments"
sleep 30 &
echo $! > "$dir/helper.pid"
exec sleep 30
)",
            version_extra, version_line, version_status));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    ChatGptBridgeConfig config_for(std::filesystem::path browser, std::uint16_t port)
    {
        // The list of system browsers is emptied so that a browser installed on the test machine
        // can't be picked when the override is missing. The home address is the page that a launch
        // is expected to pass as its last argument.
        ChatGptBridgeConfig config;
        config.profile_dir = scratch.path() / "data" / "chatgpt-browser-profile";
        config.browser_override = std::move(browser);
        config.system_browsers = {};
        config.debug_port = port;
        config.site = { .host = "127.0.0.1", .home_url = "http://127.0.0.1:9/chat" };
        return config;
    }

    std::filesystem::path bin(std::string const& name) const { return scratch.path() / "bin" / name; }

    test_support::ScratchDirectory scratch;
};

TEST(BrowserMajorVersion, TheFirstDottedWordOfAtLeastOneHundred)
{
    // A word counts only if it starts as a number, has a dot and is at least 100. So "12.1" is
    // passed over for "120.0.1", and 5000000000 is passed over because it does not fit in 32 bits.
    // "v130.0.1 130" gives nothing: the first word starts with a letter and the second has no dot.
    // The ideographic space U+3000 separates words like a plain space.
    std::pair<char const*, std::optional<std::uint32_t>> const cases[] = {
        { "Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)", 156 },
        { "Google Chrome 131.0.6778.85 ", 131 },
        { "Microsoft Edge 99.0.1150.30", std::nullopt },
        { "Version 12.1 then 120.0.1", 120 },
        { "build 5000000000.1 then 101.2", 101 },
        { "+130.0.1", 130 },
        { "v130.0.1 130", std::nullopt },
        { "130", std::nullopt },
        { "Chromium\u3000140.0.1", 140 },
        { "", std::nullopt },
    };
    for (auto const& [output, expected] : cases)
        EXPECT_EQ(browser_major_version(output), expected) << output;
    // Only the major number enters the user agent. The other three parts are zeros, whatever the
    // browser printed.
    EXPECT_EQ(headless_user_agent(156),
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36");
}

TEST_F(FakeBrowser, TheVersionRunJoinsBothStreamsAndNeedsStatusZero)
{
    // The warning goes to standard error and the version to standard output. Finding both in one
    // output shows that the streams are joined, and that the extra line does not disturb the
    // search for the version.
    auto const browser = write_browser("Chromium 150.1.2", 0, "echo 'warning: on stderr' >&2");
    EXPECT_EQ(browser_user_agent(browser, 5s), headless_user_agent(150));
    auto const output = browser_version_output(browser, 5s);
    ASSERT_TRUE(output);
    EXPECT_NE(output->find("warning: on stderr"), std::string::npos);

    // Each of these gives no user agent for a different reason: a good version line with exit
    // status 3, a version below 100, and a file that does not exist.
    EXPECT_EQ(browser_user_agent(write_browser("Chromium 150.1.2", 3), 5s), std::nullopt);
    EXPECT_EQ(browser_user_agent(write_browser("Chromium 99.1.2"), 5s), std::nullopt);
    EXPECT_EQ(browser_user_agent(scratch.path() / "bin" / "missing", 5s), std::nullopt);
}

TEST_F(FakeBrowser, AVersionRunThatHangsIsKilledWithItsGroupAtTheLimit)
{
    // The version run and its helper never end by themselves: only the
    // limit's kill ends the run.
    auto const browser = write_browser("Chromium 150.1.2", 0, R"(echo $$ > "$dir/version.pid"
    sleep infinity &
    echo $! > "$dir/version-helper.pid"
    exec sleep infinity)");
    // A missing or empty pid file is skipped, since the script may not have got as far as writing
    // it. std::stoi stops at the newline that echo adds.
    auto end_by_pid_file = [&](char const* name) {
        if (auto pid = test_support::read_file(bin(name)); pid && !pid->empty())
            ::kill(std::stoi(*pid), SIGKILL);
    };
    // The second callback kills both sleeping processes, so a run stuck waiting on them can still
    // finish and the test fails instead of hanging.
    bool const ended = test_support::ends_by_itself([&] { EXPECT_EQ(browser_user_agent(browser, 300ms), std::nullopt); },
        [&] {
            end_by_pid_file("version.pid");
            end_by_pid_file("version-helper.pid");
        });
    EXPECT_TRUE(ended) << "the version run was left to hang";
    // The helper is a child of the version run, not of the test. It sleeps forever, so it can be
    // gone only if the kill reached the whole process group.
    auto const helper = test_support::read_file(bin("version-helper.pid"));
    ASSERT_TRUE(helper);
    EXPECT_TRUE(process_ends(std::stoi(*helper)));
}

struct LaunchCase {
    char const* name;
    BrowserLaunch launch;
    std::vector<std::string> expected;
};

// Compares whole argument lists, so order counts as well as content: the shared flags come first
// and the page comes last in every mode.
TEST(BrowserLaunchArguments, EachModeHasItsExactCommandLine)
{
    std::vector<std::string> const common { "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=53911",
        "--user-data-dir=/data/chatgpt-browser-profile", "--no-first-run", "--no-default-browser-check" };
    // These flags belong to the two modes that nobody looks at, headless and background window. A
    // visible launch must not carry them.
    std::vector<std::string> const background { "--window-size=1280,900", "--disable-background-timer-throttling",
        "--disable-backgrounding-occluded-windows", "--disable-renderer-backgrounding" };
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto const& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // With neither visible nor headless set, this base is itself the background window case. The
    // other cases change a copy of it.
    BrowserLaunch const base { .port = 53911, .profile_dir = "/data/chatgpt-browser-profile", .page = "https://chatgpt.com/" };
    auto with = [&](auto change) {
        BrowserLaunch launch = base;
        change(launch);
        return launch;
    };
    LaunchCase const cases[] = {
        { "visible", with([](BrowserLaunch& l) { l.visible = true; }), join({ common, { "--new-window", "https://chatgpt.com/" } }) },
        { "headless", with([](BrowserLaunch& l) { l.headless = true; l.user_agent = "UA/1"; }),
            join({ common, { "--headless=new" }, background, { "--user-agent=UA/1", "https://chatgpt.com/" } }) },
        { "background window", base, join({ common, { "--new-window" }, background, { "https://chatgpt.com/" } }) },
        { "managed and visible", with([](BrowserLaunch& l) { l.managed = true; l.visible = true; l.page = "https://chatgpt.com/g/g-p-1/project"; }),
            join({ common, { "--use-mock-keychain", "--disable-features=DialMediaRouteProvider", "--disable-infobars", "--new-window",
                               "https://chatgpt.com/g/g-p-1/project" } }) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(browser_launch_arguments(c.launch), c.expected) << c.name;
}

TEST(DebugPort, ZeroAndHeldPortsAreRefused)
{
    // Port zero is refused before any question of who holds it, with a message of its own.
    EXPECT_EQ(ensure_debug_port_available(0).error(), "拒绝使用数值为零的 CDP 端口。");
    auto listener = core::TcpListener::bind_loopback(0);
    ASSERT_TRUE(listener);
    auto const held = ensure_debug_port_available(listener->port());
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), fmt::format("本机 CDP 端口 {} 已被其它程序占用：Address already in use", listener->port()));
    // The number is saved first because the next line replaces the listener with an error. That
    // assignment destroys the listener and closes its socket, after which the same port must count
    // as available.
    auto const port = listener->port();
    listener = std::unexpected(core::Error::message("closed"));
    EXPECT_TRUE(ensure_debug_port_available(port));
}

// A DevTools endpoint on a port of its own that plays a browser: it
// answers "/json/version" with its address, and on a WebSocket counts
// "Browser.close" and answers every other command with an empty result.
class DevToolsStandIn {
public:
    DevToolsStandIn()
        : m_endpoint([this](EndpointConnection& connection) {
            // The address is built anew for each connection, so a probe made after restart_as() is
            // told the new id.
            test_support::serve_as_browser(connection, address(), [this](EndpointConnection& socket) {
                while (true) {
                    auto command = socket.read_command();
                    if (command.is_null())
                        return;
                    // The request is counted but not obeyed: the handler leaves without a reply
                    // while the endpoint goes on listening. That makes it a browser that ignores
                    // being closed.
                    if (command["method"] == "Browser.close") {
                        ++closes;
                        return;
                    }
                    socket.reply(command, nlohmann::json::object());
                }
            });
        })
    {
    }

    std::uint16_t port() const { return m_endpoint.port(); }
    std::string address() const
    {
        std::lock_guard lock(m_mutex);
        return fmt::format("ws://127.0.0.1:{}/devtools/browser/{}", port(), m_browser_id);
    }
    // Changes the id in the WebSocket address while the port stays the same, which is how another
    // browser instance on the same port looks from outside. The lock is needed because connection
    // handlers read the id.
    void restart_as(std::string id)
    {
        std::lock_guard lock(m_mutex);
        m_browser_id = std::move(id);
    }
    int connections() const { return m_endpoint.connections(); }
    void stop() { m_endpoint.stop(); }

    // Atomic because the connection handler raises it while the test reads it from its own thread.
    std::atomic<int> closes { 0 };

private:
    mutable std::mutex m_mutex;
    std::string m_browser_id { "first" };
    // Declared last, so it is built after the mutex and the id that its handler uses through this,
    // and destroyed before them.
    ScriptedEndpoint m_endpoint;
};

TEST(DebugPort, ClosingABrowserThatStaysGivesUpAtTheDeadline)
{
    DevToolsStandIn browser;
    // Taken before the deadline is computed, so the time measured below can't come out under 300ms
    // if the call really waits to its deadline.
    auto const started = std::chrono::steady_clock::now();
    auto const closed = close_browser_at_debug_port(browser.port(), in(300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    ASSERT_FALSE(closed);
    // The message is a prefix about switching to the login window, followed by the text the port
    // check gives for a held port.
    EXPECT_EQ(closed.error(), fmt::format("无法把后台浏览器切换为可见登录窗口：本机 CDP 端口 {} 已被其它程序占用：Address already in use", browser.port()));
    browser.stop();
    // One request in the whole 300ms: waiting for the port to be freed does not send the close
    // command again.
    EXPECT_EQ(browser.closes.load(), 1);
}

TEST(DebugPort, AbortingWithNothingOnThePortIsSilent)
{
    auto const port = free_port();
    // Both streams are captured because a refused connection is the normal case here and must
    // leave no trace on either.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    abort_browser_at_port(port);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the failed connection is not reported";
    EXPECT_TRUE(ensure_debug_port_available(port)) << "nothing is left on the port";
}

TEST_F(FakeBrowser, ABackgroundBrowserOnThePortIsAdoptedAndKeptWhileItsAddressStays)
{
    // The endpoint answers the first probe, so the connect takes over what is already running. No
    // child is recorded and the script is never launched, which would have written its "arguments"
    // file.
    DevToolsStandIn browser;
    ChatGptBridge bridge(config_for(write_browser("Chromium 150.0.1"), browser.port()));
    auto client = bridge.connect_cancellable(in(60s), false, {});
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(bridge.port, browser.port());
    EXPECT_EQ(bridge.visible, false);
    EXPECT_EQ(bridge.headless, true);
    EXPECT_FALSE(bridge.child.has_value());
    EXPECT_EQ(bridge.devtools_url, browser.address());
    EXPECT_FALSE(std::filesystem::exists(bin("arguments"))) << "no browser was started";

    // These values are set by hand to stand for a conversation in progress. The second connect
    // finds the same DevTools address and must leave them alone.
    bridge.profile_marker = "page-1";
    bridge.message_sent = true;
    bridge.conversation_turns = 4;
    ASSERT_TRUE(bridge.connect_cancellable(in(60s), false, {}));
    EXPECT_EQ(bridge.profile_marker, "page-1") << "the same browser keeps the profile state";
    EXPECT_TRUE(bridge.message_sent);

    // The port is unchanged, so only the new address reveals the new instance. The profile marker
    // and the sent flag are reset, while the count of conversation turns stays at 4.
    browser.restart_as("second");
    ASSERT_TRUE(bridge.connect_cancellable(in(60s), false, {}));
    EXPECT_EQ(bridge.devtools_url, browser.address());
    EXPECT_EQ(bridge.profile_marker, std::nullopt) << "another browser instance";
    EXPECT_FALSE(bridge.message_sent);
    EXPECT_EQ(bridge.conversation_turns, 4u);
}

TEST_F(FakeBrowser, ACancelledConnectTouchesNothing)
{
    DevToolsStandIn browser;
    ChatGptBridge bridge(config_for(write_browser("Chromium 150.0.1"), browser.port()));
    // The callback reports a cancel from its first call. With no connection counted at the
    // endpoint, the check must come before the port is probed.
    auto client = bridge.connect_cancellable(in(60s), false, [] { return true; });
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "已取消本次 ChatGPT 整理。");
    browser.stop();
    EXPECT_EQ(browser.connections(), 0);
}

TEST_F(FakeBrowser, WithoutABrowserTheLaunchNamesTheMissingBrowsers)
{
    // The override names a file that does not exist and config_for() leaves the system list empty,
    // so the search has nothing left to try.
    auto config = config_for(scratch.path() / "missing", free_port());
    ChatGptBridge bridge(config);
    auto client = bridge.connect_cancellable(in(60s), false, {});
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "未找到 Google Chrome、Chromium 或 Microsoft Edge，无法启动 ChatGPT 对话桥接。");
}

TEST_F(FakeBrowser, APortHeldByAnotherProgramNamesTheProbeAndTheBindFailure)
{
    // Listens but never answers: the probe runs into its read time-out.
    auto listener = core::TcpListener::bind_loopback(0);
    ASSERT_TRUE(listener);
    ChatGptBridge bridge(config_for(write_browser("Chromium 150.0.1"), listener->port()));
    auto client = bridge.connect_cancellable(in(60s), false, {});
    ASSERT_FALSE(client);
    // The system completes the TCP handshake for a listening socket even if nobody accepts, so the
    // probe connects and then fails on reading. The message keeps both causes in order: the failed
    // probe first, then the port that could not be had for a new browser.
    EXPECT_EQ(client.error(),
        fmt::format("无法连接本机 CDP 端口 {0}（Resource temporarily unavailable）；随后也无法启动新浏览器（本机 CDP 端口 {0} 已被其它程序占用：Address already in use）",
            listener->port()));
    EXPECT_FALSE(std::filesystem::exists(bin("arguments")));
    EXPECT_FALSE(bridge.child.has_value());
}

TEST_F(FakeBrowser, ABrowserWhoseEndpointNeverAnswersIsKilledWithItsGroupAtTheDeadline)
{
    // Nothing ever listens here, since the script only sleeps. Each try to reach the endpoint is
    // refused, which is the cause named in the time-out message.
    auto const port = free_port();
    ChatGptBridge bridge(config_for(write_browser("FakeBrowser 99.0.1"), port));
    // The browser outlives the deadline, so a wait past it would end with
    // the browser's exit instead.
    auto client = bridge.connect_cancellable(in(700ms), false, {});
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), fmt::format("受控浏览器启动超时，未从非零端口 {} 取得 CDP 地址：Connection refused。", port));
    EXPECT_FALSE(bridge.child.has_value());
    EXPECT_EQ(bridge.port, std::nullopt);

    // A version below 100 gives no user agent: a regular window in the
    // background rather than a headless browser.
    auto const profile = scratch.path() / "data" / "chatgpt-browser-profile";
    auto const arguments = test_support::read_file(bin("arguments"));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(lines_of(*arguments), (std::vector<std::string> { "--remote-debugging-address=127.0.0.1", fmt::format("--remote-debugging-port={}", port),
                                        "--user-data-dir=" + profile.string(), "--no-first-run", "--no-default-browser-check", "--new-window",
                                        "--window-size=1280,900", "--disable-background-timer-throttling",
                                        "--disable-backgrounding-occluded-windows", "--disable-renderer-backgrounding", "http://127.0.0.1:9/chat" }));
    // The profile directory is made by the launch and must be open to its owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(profile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The helper would sleep for 30 seconds and process_ends() waits 3, so it can't pass by ending
    // on its own.
    auto const helper = test_support::read_file(bin("helper.pid"));
    ASSERT_TRUE(helper);
    EXPECT_TRUE(process_ends(std::stoi(*helper))) << "the browser's own children go with it";
}

struct EarlyExitCase {
    char const* name;
    std::string body; // what the browser does after recording its pid
    std::string error;
};

// A browser that ends during its start-up fails the launch at once with
// what it wrote to its standard error (the last lines, bounded), and is
// reaped: no zombie is left behind, and no kill reaches a reused pid.
TEST_F(FakeBrowser, ABrowserThatEndsDuringItsStartUpFailsAtOnceWithItsOwnReason)
{
    // The loop writes about 137,000 bytes, more than the 65,536 a Linux pipe holds by default. If
    // nobody read standard error during the start-up, the script would block on a write and never
    // reach its exit.
    std::string const flood = "i=0; while [ $i -lt 3000 ]; do echo \"noise line $i of a browser that talks a lot\" >&2; i=$((i+1)); done; ";
    // The cases cover an exit status with and without text, a death by signal, and output far over
    // the limit, of which three lines are kept and joined by " / ". In the last one a sleeping
    // child inherits standard error, so the pipe stays open after the browser has gone and its end
    // can't be used as the sign of the exit.
    EarlyExitCase const cases[] = {
        { "refuses to run", "echo 'starting up' >&2; echo 'Running as root without --no-sandbox is not supported.' >&2; exit 1",
            "受控浏览器启动后随即退出（exit status: 1）：starting up / Running as root without --no-sandbox is not supported." },
        { "says nothing", "exit 3", "受控浏览器启动后随即退出（exit status: 3），没有留下说明。" },
        { "ends by a signal", "echo 'about to crash' >&2; kill -SEGV $$", "受控浏览器启动后随即退出（signal: 11）：about to crash" },
        { "keeps only its last lines", flood + "echo 'the real reason' >&2; exit 1",
            "受控浏览器启动后随即退出（exit status: 1）：noise line 2998 of a browser that talks a lot / noise line 2999 of a browser that talks a lot / the real reason" },
        { "leaves a child holding its standard error", "sleep infinity & echo $! > \"$dir/helper.pid\"; echo 'gone' >&2; exit 2",
            "受控浏览器启动后随即退出（exit status: 2）：gone" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a case that starts a helper may find this file. A leftover from another case would
        // give a pid that may by now belong to some other process.
        std::filesystem::remove(bin("helper.pid"));
        auto const path = bin("exiting-browser");
        std::filesystem::create_directories(path.parent_path());
        // The version branch exits before the pid is written, so browser.pid holds the launched
        // process and the body runs only in a launch.
        test_support::write_file(path, "#!/bin/sh\ndir=$(dirname \"$0\")\n[ \"$1\" = --version ] && { echo 'Chromium 150.0.1'; exit 0; }\n"
                                       "echo $$ > \"$dir/browser.pid\"\n"
                + c.body + "\n");
        ::chmod(path.c_str(), 0755);
        ChatGptBridge bridge(config_for(path, free_port()));
        // A deadline far beyond the wait of the case, and a helper that
        // never ends by itself: only noticing the exit ends the launch.
        std::atomic<bool> cancelled { false };
        // A starting value is needed because the lambda below assigns the result. If that never
        // happened, this text would show up in the error comparison.
        Result<CdpClient> client = std::unexpected(std::string("not connected"));
        bool const ended = test_support::ends_by_itself(
            [&] { client = bridge.connect_cancellable(in(std::chrono::hours(1)), false, [&] { return cancelled.load(); }); },
            [&] {
                // Releases both things a stuck launch could be waiting for: the deadline an hour
                // away, by cancelling, and the helper that holds standard error, by killing it.
                cancelled = true;
                if (auto helper = test_support::read_file(bin("helper.pid")); helper && !helper->empty())
                    ::kill(std::stoi(*helper), SIGKILL);
            });
        EXPECT_TRUE(ended) << "the launch waited for the deadline or for the helper";
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error(), c.error);
        EXPECT_FALSE(bridge.child.has_value());
        auto const pid = test_support::read_file(bin("browser.pid"));
        ASSERT_TRUE(pid);
        // A zombie still has its entry under /proc, so a missing entry shows that the exit status
        // was collected. The pid is trimmed because the file ends in a newline.
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::string(core::trim(*pid)))) << "reaped, not left as a zombie";
        if (auto helper = test_support::read_file(bin("helper.pid"))) {
            EXPECT_TRUE(process_ends(std::stoi(*helper))) << "what it left behind goes with its group";
        }
    }
}

TEST(BrowserExitReason, TheReasonIsCutToItsLastBytesOnACharacterBoundary)
{
    auto pipe = core::sys::pipe2(O_CLOEXEC);
    ASSERT_TRUE(pipe);
    std::string const line(3000, 'x');
    // The last line is 3 bytes for the character plus kReasonBytes - 4 letters, so kReasonBytes -
    // 1 in all. This puts the size limit next to a multi-byte character, while the long line
    // before it makes sure that something has to be cut.
    std::string const text = "early\n" + line + "\n" + "终" + std::string(StderrTail::kReasonBytes - 4, 'y') + "\n";
    ASSERT_TRUE(core::sys::write_all(pipe->write_end.get(), text));
    StderrTail tail(std::move(pipe->read_end));
    // The write end is still open in this test, so draining must stop once the waiting bytes are
    // read and not wait for the end of the stream.
    tail.drain();
    auto const reason = tail.reason();
    EXPECT_TRUE(reason.starts_with("…")) << reason;
    // The ellipsis that marks the cut comes on top of the limit and is not counted in it.
    EXPECT_LE(reason.size(), StderrTail::kReasonBytes + std::string_view("…").size());
    EXPECT_TRUE(reason.ends_with(std::string(StderrTail::kReasonBytes - 4, 'y')));
    EXPECT_TRUE(core::is_valid_utf8(reason));
}

TEST_F(FakeBrowser, AProfileThatCannotBeMadeStopsTheLaunch)
{
    // An ordinary file takes the place of the "data" directory, so the profile directory below it
    // can't be created. The missing "arguments" file shows that the profile is made before the
    // browser starts.
    test_support::write_file(scratch.path() / "data", "a file where the directory should be");
    ChatGptBridge bridge(config_for(write_browser("Chromium 150.0.1"), free_port()));
    auto client = bridge.connect_cancellable(in(60s), true, {});
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "无法创建 ChatGPT 独立登录目录：Not a directory");
    EXPECT_FALSE(std::filesystem::exists(bin("arguments")));
}

}
}
