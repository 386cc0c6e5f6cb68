// The bridge against Debian's Chromium (through the wrapper named by
// ZORVANE_BROWSER_PATH), under a private Xvfb display.
#include "desktop/chatgpt_bridge/browser_version.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/chatgpt_bridge/window_minimize.h"

#include "support/browser_processes.h"
#include "support/file_contents.h"
#include "support/loopback_page_server.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"
#include "support/window_manager.h"

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "core/tcp.h"
#include "core/text.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs ChatGptBridge against a real browser showing a page served from loopback, and checks its
// launch arguments, reuse, adoption, shutdown and window minimising. SetUp gives each test its own
// profile directory, debug port and launch log, and puts them in the config from which the tests
// build one or two bridges. After a connect, launches() reads back what was really started,
// expected_arguments() builds the list to compare it with, and attach_page() turns the client into
// a session on the loaded page. The profile path also serves to find the browser's processes, both
// when counting survivors and when TearDown kills them.
constexpr char const* kPage = "<!doctype html><html><head><title>Zorvane chat stand-in</title></head>"
                              "<body><div id=\"prompt-textarea\" contenteditable=\"true\"></div></body></html>";

// A browser start takes a second or two on a quiet machine, but far longer
// while the machine is loaded with parallel builds and test suites.
constexpr auto kLaunchWait = 90s;

using test_support::in;

std::uint16_t free_port()
{
    // Port 0 lets the system pick an unused port. The listener goes out of scope on return, so the
    // number is free for the browser to bind. A failed bind gives 0.
    auto listener = core::TcpListener::bind_loopback(0);
    return listener ? listener->port() : 0;
}

class RealBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("ZORVANE_BROWSER_PATH"), nullptr);
        ASSERT_FALSE(scratch.path().empty());
        // Both variables must be set before a bridge starts a browser, since a child process takes
        // its environment at launch. The version is cleared because
        // ARegularBackgroundWindowIsMinimised sets it for the whole process and does not unset it.
        log_path = scratch.file("browser-launches.log");
        ::setenv("ZORVANE_TEST_BROWSER_LOG", log_path.c_str(), 1);
        ::unsetenv("ZORVANE_TEST_BROWSER_VERSION");
        profile = scratch.path() / "data" / "chatgpt-browser-profile";
        config = ChatGptBridgeConfig::from_environment(profile, std::nullopt, false);
        config.debug_port = free_port();
        // With no system browsers to fall back on, only the configured override can be launched.
        config.system_browsers = {};
        config.site = { .host = page.host(), .home_url = page.page_url() };
    }

    // Runs before the members are destroyed, so the browsers are killed while the scratch
    // directory holding their profile still exists.
    void TearDown() override { test_support::kill_processes_mentioning(profile.string()); }

    // Each launch: the arguments the program gave the browser.
    std::vector<std::vector<std::string>> launches() const
    {
        std::vector<std::vector<std::string>> all;
        auto const text = test_support::read_file(log_path);
        if (!text)
            return all;
        // A line "launch" opens a new entry and each later line is one argument of it: "launch",
        // "--no-first-run", "launch" gives two entries, the second empty. Lines before the first
        // "launch" are dropped, and an unreadable log counts as no launches.
        for (auto line : core::split_lines(*text)) {
            if (line == "launch")
                all.emplace_back();
            else if (!all.empty())
                all.back().emplace_back(line);
        }
        return all;
    }

    // The lists are compared whole, so order counts: the fixed flags come first, then those of the
    // mode under test, and the page address last.
    std::vector<std::string> expected_arguments(std::vector<std::string> mode) const
    {
        std::vector<std::string> arguments { "--remote-debugging-address=127.0.0.1", fmt::format("--remote-debugging-port={}", config.debug_port),
            "--user-data-dir=" + profile.string(), "--no-first-run", "--no-default-browser-check" };
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        arguments.push_back(page.page_url());
        return arguments;
    }

    // The target shows the page's address before the navigation has
    // committed; until then the document is still the initial blank one.
    void wait_for_page(CdpClient& client, std::string const& session)
    {
        // Dumping the address as JSON yields a quoted and escaped JavaScript string literal. The
        // address check is needed beside readyState because the initial blank document can itself
        // be 'complete'.
        std::string const loaded = "location.href === " + json(page.page_url()).dump() + " && document.readyState === 'complete'";
        bool const ready = test_support::wait_until([&] {
            // A failed evaluation counts as not ready yet and is tried again, so a document
            // replaced in the middle of a call does not end the wait.
            auto complete = client.evaluate(session, loaded, in(60s));
            return complete && *complete == true;
        });
        if (!ready)
            ADD_FAILURE() << "the stand-in page never finished loading";
    }

    // Attaches to the stand-in page and waits for it to have loaded.
    std::string attach_page(CdpClient& client)
    {
        std::optional<json> target_id;
        // Set when the command itself fails. It ends the wait at once, so a broken connection is
        // not polled until the limit and is told apart from a page that has not appeared yet.
        bool failed = false;
        (void)test_support::wait_until([&] {
            // No session is named, so the command goes to the browser itself rather than to a
            // page.
            auto targets = client.command(std::nullopt, "Target.getTargets", json::object(), in(60s));
            EXPECT_TRUE(targets) << targets.error();
            failed = !targets;
            for (auto const& info : targets ? (*targets)["targetInfos"] : json::array()) {
                if (info["type"] == "page" && info["url"] == page.page_url())
                    target_id = info["targetId"];
            }
            return failed || target_id.has_value();
        });
        if (failed)
            return {};
        // Reaching this point means the browser kept answering but never listed the page. An empty
        // string is the failure result on each path, and callers must check for it before using
        // the session.
        if (!target_id) {
            ADD_FAILURE() << "the stand-in page never showed up";
            return {};
        }
        // With flatten, the page's session shares the client's existing connection and is
        // addressed by its session id, which is what evaluate() is given afterwards.
        auto attached = client.command(std::nullopt, "Target.attachToTarget", { { "targetId", *target_id }, { "flatten", true } }, in(60s));
        EXPECT_TRUE(attached) << attached.error();
        if (!attached)
            return {};
        std::string const session = (*attached)["sessionId"];
        wait_for_page(client, session);
        return session;
    }

    test_support::ScratchDirectory scratch;
    test_support::LoopbackPageServer page { kPage };
    std::filesystem::path profile;
    std::string log_path;
    ChatGptBridgeConfig config;
};

TEST_F(RealBrowser, AHeadlessLaunchIsProbedConnectedEvaluatedAndShutDownWithEverything)
{
    ChatGptBridge bridge(config);
    // The false asks for a background browser, and the empty function means that nothing can
    // cancel the connect.
    auto client = bridge.connect_cancellable(in(kLaunchWait), false, {});
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(bridge.headless, true);
    EXPECT_EQ(bridge.visible, false);
    ASSERT_TRUE(bridge.child.has_value());
    EXPECT_EQ(bridge.port, config.debug_port);
    ASSERT_TRUE(bridge.devtools_url);
    EXPECT_TRUE(bridge.devtools_url->starts_with(fmt::format("ws://127.0.0.1:{}/devtools/browser/", config.debug_port))) << *bridge.devtools_url;

    // The expected agent is worked out from the installed Chromium, so the test does not depend on
    // one browser version.
    auto const user_agent = browser_user_agent("/usr/bin/chromium", 10s);
    ASSERT_TRUE(user_agent);
    auto const all = launches();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], expected_arguments({ "--headless=new", "--window-size=1280,900", "--disable-background-timer-throttling",
                          "--disable-backgrounding-occluded-windows", "--disable-renderer-backgrounding", "--user-agent=" + *user_agent }));

    auto const session = attach_page(*client);
    ASSERT_FALSE(session.empty());
    // The promise settles only after 10 ms, so getting the title shows that evaluate() waits for a
    // promise and returns its value, not the promise object.
    auto title = client->evaluate(session, "new Promise(done => setTimeout(() => done(document.title), 10))", in(60s));
    ASSERT_TRUE(title) << title.error();
    EXPECT_EQ(*title, "Zorvane chat stand-in");
    auto agent = client->evaluate(session, "navigator.userAgent", in(60s));
    ASSERT_TRUE(agent) << agent.error();
    EXPECT_EQ(*agent, *user_agent);
    // An undefined result is a success holding JSON null, not an error.
    auto nothing = client->evaluate(session, "undefined", in(60s));
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_TRUE(nothing->is_null());
    // A script that throws or rejects becomes an error: a fixed prefix followed by the browser's
    // details as JSON, in which the page's own message can be found.
    auto rejected = client->evaluate(session, "Promise.reject(new Error('page says no'))", in(60s));
    ASSERT_FALSE(rejected);
    EXPECT_TRUE(rejected.error().starts_with("ChatGPT 页面脚本执行失败：{")) << rejected.error();
    EXPECT_NE(rejected.error().find("page says no"), std::string::npos) << rejected.error();
    // A command the browser turns down takes another path than a failing script, and its error
    // names the CDP method.
    auto failed = client->command(std::nullopt, "Target.attachToTarget", { { "targetId", "no-such-target" } }, in(60s));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("浏览器 CDP 指令 Target.attachToTarget 失败：{\"code\":")) << failed.error();

    bridge.shutdown();
    EXPECT_FALSE(bridge.child.has_value());
    EXPECT_EQ(bridge.port, std::nullopt);
    // Chromium runs as several processes, so the whole set is checked by profile path and not just
    // the child the bridge started.
    EXPECT_EQ(test_support::processes_left_mentioning(profile.string(), 60s), std::vector<pid_t> {});
    EXPECT_FALSE(fetch_devtools_url(config.debug_port));
}

// Chromium refuses to run as root without --no-sandbox, which the program
// never adds: run as root, the launch must fail at once with Chromium's own
// words instead of waiting out the deadline, and leave no zombie.
TEST_F(RealBrowser, ChromiumRefusingToRunAsRootFailsTheLaunchAtOnceWithItsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a browser run as root refuses to start";
    // Names the Chromium binary directly, replacing whatever browser the environment chose.
    config.browser_override = "/usr/bin/chromium";
    ChatGptBridge bridge(config);
    // The browser's own reason, not the deadline's, shows it did not wait.
    auto client = bridge.connect_cancellable(in(kLaunchWait), false, {});
    ASSERT_FALSE(client);
    // The exit status in the text shows that the bridge saw the process end, and the next check
    // that it passed on what the browser printed.
    EXPECT_TRUE(client.error().starts_with("受控浏览器启动后随即退出（exit status: ")) << client.error();
    EXPECT_NE(client.error().find("Running as root without --no-sandbox is not supported"), std::string::npos) << client.error();
    EXPECT_FALSE(bridge.child.has_value());
    EXPECT_EQ(test_support::zombie_children(), 0) << "the browser was reaped";
}

TEST_F(RealBrowser, ALaunchedBrowserIsReusedForTheSameVisibilityAndReplacedForAnother)
{
    ChatGptBridge bridge(config);
    ASSERT_TRUE(bridge.connect_cancellable(in(kLaunchWait), false, {}));
    ASSERT_TRUE(bridge.child.has_value());
    pid_t const first = bridge.child->pid();
    ASSERT_TRUE(bridge.connect_cancellable(in(kLaunchWait), false, {}));
    ASSERT_TRUE(bridge.child.has_value());
    // The same pid and a single logged launch together show that the second connect started
    // nothing, not even a browser that ended again.
    EXPECT_EQ(bridge.child->pid(), first);
    EXPECT_EQ(launches().size(), 1u);

    // The debug window: the headless browser is killed, a visible one takes
    // its port.
    auto visible = bridge.connect_cancellable(in(kLaunchWait), true, {});
    ASSERT_TRUE(visible) << visible.error();
    ASSERT_TRUE(bridge.child.has_value());
    EXPECT_NE(bridge.child->pid(), first);
    EXPECT_EQ(bridge.visible, true);
    EXPECT_EQ(bridge.headless, false);
    auto const all = launches();
    ASSERT_EQ(all.size(), 2u);
    // A visible window gets neither the fixed size nor the throttling flags, which belong to
    // background launches.
    EXPECT_EQ(all[1], expected_arguments({ "--new-window" }));
}

TEST_F(RealBrowser, ABackgroundBrowserOnThePortIsAdoptedThenClosedForTheLoginWindow)
{
    ChatGptBridge launcher(config);
    ASSERT_TRUE(launcher.connect_cancellable(in(kLaunchWait), false, {}));

    ChatGptBridge second(config);
    auto adopted = second.connect_cancellable(in(kLaunchWait), false, {});
    ASSERT_TRUE(adopted) << adopted.error();
    // An adopted browser has no child here, because the launcher's bridge owns the process. That
    // it is headless is still known, and the next step depends on it.
    EXPECT_FALSE(second.child.has_value());
    EXPECT_EQ(second.headless, true);
    // The DevTools address ends in an id made for each browser run, so equal addresses mean the
    // same browser. After the login window opens they must differ although the port is the same.
    EXPECT_EQ(second.devtools_url, launcher.devtools_url);
    EXPECT_EQ(launches().size(), 1u) << "no second browser";

    // The login window: the background browser is told to close, and once
    // the port is free a visible one is started.
    auto login = second.connect_cancellable(in(kLaunchWait), true, {});
    ASSERT_TRUE(login) << login.error();
    ASSERT_TRUE(second.child.has_value());
    EXPECT_EQ(second.visible, true);
    EXPECT_NE(second.devtools_url, launcher.devtools_url);
    EXPECT_EQ(launches().size(), 2u);
    // The port is let go while the browser is still shutting down; its
    // process ends a moment later.
    ASSERT_TRUE(launcher.child.has_value());
    // Asked through the launcher, which still holds the process as its child. A failed query
    // counts as not ended yet.
    EXPECT_TRUE(test_support::wait_until([&] {
        auto const closed = launcher.child->has_exited();
        return closed && *closed;
    }, kLaunchWait)) << "Browser.close ended the first browser";

    // The first bridge notices that its browser has gone; a browser answers
    // on the port and a background one is wanted, so it adopts that one.
    ASSERT_TRUE(launcher.connect_cancellable(in(kLaunchWait), false, {}));
    EXPECT_FALSE(launcher.child.has_value());
    EXPECT_EQ(launcher.devtools_url, second.devtools_url);

    // By now only the second bridge owns a browser, so its shutdown alone must leave no process
    // behind.
    second.shutdown();
    EXPECT_EQ(test_support::processes_left_mentioning(profile.string(), 60s), std::vector<pid_t> {});
}

TEST_F(RealBrowser, ARegularBackgroundWindowIsMinimised)
{
    // An older version gives no user agent, so the browser runs as a
    // regular window rather than headless.
    ::setenv("ZORVANE_TEST_BROWSER_VERSION", "Chromium 99.0.4844.51", 1);
    // Xvfb alone has no window manager, and without one nothing would carry out the request to
    // iconify. It has to run before the browser opens its window.
    test_support::WindowManager manager;
    ChatGptBridge bridge(config);
    auto client = bridge.connect_cancellable(in(kLaunchWait), false, {});
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(bridge.headless, false);
    auto const all = launches();
    ASSERT_EQ(all.size(), 1u);
    // Differs from the headless list in two places: --new-window stands in for --headless=new, and
    // there is no --user-agent.
    EXPECT_EQ(all[0], expected_arguments({ "--new-window", "--window-size=1280,900", "--disable-background-timer-throttling",
                          "--disable-backgrounding-occluded-windows", "--disable-renderer-backgrounding" }));
    // The window is looked up by the host of its page, so the page must have loaded before the
    // minimise calls below. The session itself is not needed.
    ASSERT_FALSE(attach_page(*client).empty());

    auto missing = minimize_chatgpt_window(*client, "chat.invalid", in(60s), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "没有找到可转入后台的 ChatGPT 窗口。");
    // The cancel function answers true from the start, so the call fails with the cancel text
    // although a matching window exists.
    auto cancelled = minimize_chatgpt_window(*client, config.site.host, in(60s), [] { return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "已取消本次 ChatGPT 整理。");

    auto minimised = minimize_chatgpt_window(*client, config.site.host, in(60s), {});
    ASSERT_TRUE(minimised) << minimised.error();
    auto targets = client->command(std::nullopt, "Target.getTargets", json::object(), in(60s));
    ASSERT_TRUE(targets);
    std::string target_id;
    for (auto const& info : (*targets)["targetInfos"]) {
        if (info["type"] == "page" && info["url"] == page.page_url())
            target_id = info["targetId"];
    }
    // The window manager iconifies the window a moment later.
    json state;
    (void)test_support::wait_until([&] {
        // The state is read back from the browser, not taken from the minimise call's success. A
        // failed query stops the wait and leaves "no answer", which then fails the final
        // comparison.
        auto window = client->command(std::nullopt, "Browser.getWindowForTarget", { { "targetId", target_id } }, in(60s));
        EXPECT_TRUE(window) << window.error();
        state = window ? (*window)["bounds"]["windowState"] : json("no answer");
        return !window || state == "minimized";
    });
    EXPECT_EQ(state, "minimized");
}

}
}
