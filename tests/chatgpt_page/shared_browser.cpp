/*
 * Starts one headless browser for the whole test program and gives each test a clean state in it.
 * A global test environment owns the bridge to that browser; the fixture's SetUp resets the
 * bridge's configuration and counters, connects a client of its own and closes the tabs left by
 * the test before. The fixture's helpers then open tabs, evaluate expressions and list pages
 * through that client. Because the bridge is shared, a setting that a test changes must be among
 * those SetUp puts back.
 */
#include "shared_browser.h"

#include "desktop/chatgpt_bridge/devtools_url.h"

#include "support/browser_processes.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include "core/tcp.h"

#include <cstdlib>
#include <memory>
#include <thread>

namespace desktop {

namespace {

// A browser start takes far longer on a machine loaded with parallel
// builds and test suites than on a quiet one.
constexpr auto kLaunchWait = 90s;

class SharedBrowser : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Checked first, so a missing browser path stops the start at once. The two variables
        // below are removed before the browser is launched, so values from the surrounding shell
        // cannot reach it.
        ASSERT_NE(std::getenv("ZORVANE_BROWSER_PATH"), nullptr);
        ::unsetenv("ZORVANE_TEST_BROWSER_VERSION");
        ::unsetenv("ZORVANE_TEST_BROWSER_LOG");
        m_scratch = std::make_unique<test_support::ScratchDirectory>();
        m_profile = m_scratch->path() / "data" / "chatgpt-browser-profile";
        auto config = ChatGptBridgeConfig::from_environment(m_profile, std::nullopt, false);
        {
            // The system picks a free port, and the listener is gone at the end of the block so
            // that the browser can take that port for debugging.
            auto listener = core::TcpListener::bind_loopback(0);
            ASSERT_TRUE(listener);
            config.debug_port = listener->port();
        }
        config.system_browsers = {};
        config.project_url.reset();
        // A placeholder until SetUp of each test puts in the address of its own fake site.
        config.site = { .host = "127.0.0.1:0", .home_url = "about:blank" };
        // Stored before the connection is tried, so TearDown can shut the bridge down even when
        // the browser did not come up.
        s_bridge = std::make_unique<ChatGptBridge>(std::move(config));
        auto client = s_bridge->connect_cancellable(in(kLaunchWait), false, {});
        ASSERT_TRUE(client) << client.error();
        ASSERT_EQ(s_bridge->headless, true);
    }

    void TearDown() override
    {
        // The order matters: the bridge shuts down first, then processes still naming the profile
        // are killed, and only then is the directory removed. A browser still running could
        // otherwise write into it during the removal.
        if (s_bridge)
            s_bridge->shutdown();
        s_bridge.reset();
        test_support::kill_processes_mentioning(m_profile.string());
        m_scratch.reset();
    }

    static std::unique_ptr<ChatGptBridge> s_bridge;

private:
    std::unique_ptr<test_support::ScratchDirectory> m_scratch;
    std::filesystem::path m_profile;
};

std::unique_ptr<ChatGptBridge> SharedBrowser::s_bridge;

// Registered while static objects are initialised, before the tests run. The test framework takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SharedBrowser);

}

// Valid only between SetUp and TearDown of the environment; outside that span there is no bridge
// to refer to.
ChatGptBridge& shared_bridge() { return *SharedBrowser::s_bridge; }

void ChatPage::SetUp()
{
    ASSERT_TRUE(SharedBrowser::s_bridge) << "the shared browser did not start";
    ASSERT_TRUE(site.failure().empty()) << site.failure();
    auto& bridge = shared_bridge();
    bridge.config.site = site.site();
    bridge.config.project_url.reset();
    bridge.config.max_conversation_turns = 20;
    bridge.config.conversation_ttl = 30min;
    bridge.config.timeout = 20s;
    // Short waits, so the tests in which a button, a confirmation or a stable answer never comes
    // do not take long.
    bridge.config.page_waits = { .send_button = 400ms, .message_confirmation = 400ms, .stable_answer = 450ms, .profile_step = 600ms };
    bridge.config.retry_clock_for_testing = {};
    bridge.model_label = "GPT-5.6 Sol";
    bridge.effort_label = "极速";
    bridge.profile_marker.reset();
    bridge.conversation_started.reset();
    bridge.conversation_turns = 0;
    bridge.message_sent = false;

    auto connected = bridge.connect_cancellable(in(60s), false, {});
    ASSERT_TRUE(connected) << connected.error();
    client.emplace(std::move(*connected));

    // A blank tab of no site stays, so the browser always has a page.
    auto blank = client->command(std::nullopt, "Target.createTarget", { { "url", "about:blank" } }, in(60s));
    ASSERT_TRUE(blank) << blank.error();
    for (auto const& [id, url] : pages()) {
        if (id != (*blank)["targetId"])
            (void)client->command(std::nullopt, "Target.closeTarget", { { "targetId", id } }, in(60s));
    }
    ASSERT_EQ(pages_once(1).size(), 1u) << "the tabs of the case before are gone";
}

// Drops only this test's connection. The browser keeps running, and its tabs stay until the next
// SetUp closes them.
void ChatPage::TearDown() { client.reset(); }

// Returns the id of the session attached to the new tab, or an empty string with a recorded
// failure when the tab could not be created or attached.
std::string ChatPage::open(std::string_view path)
{
    std::string const address = path.find("://") != std::string_view::npos ? std::string(path) : site.url(path);
    auto created = client->command(std::nullopt, "Target.createTarget", { { "url", address } }, in(60s));
    EXPECT_TRUE(created) << created.error();
    if (!created)
        return {};
    auto attached = client->command(std::nullopt, "Target.attachToTarget", { { "targetId", (*created)["targetId"] }, { "flatten", true } }, in(60s));
    EXPECT_TRUE(attached) << attached.error();
    if (!attached)
        return {};
    std::string const session = (*attached)["sessionId"];
    // The target shows its address before the navigation has committed;
    // until then the document is the initial blank one.
    bool const loaded = test_support::wait_until([&] {
        // An evaluation can fail while the navigation replaces the document; that counts as not
        // loaded yet and is tried again.
        auto complete = client->evaluate(session, "location.href !== 'about:blank' && document.readyState === 'complete'", in(60s));
        return complete && *complete == true;
    });
    // Records a failure without leaving the test, and the session is returned all the same.
    if (!loaded)
        ADD_FAILURE() << "the page " << address << " never finished loading";
    return session;
}

nlohmann::json ChatPage::eval(std::string const& session, std::string const& expression)
{
    auto value = client->evaluate(session, expression, in(60s));
    EXPECT_TRUE(value) << expression << ": " << value.error();
    return value ? *value : nlohmann::json();
}

std::vector<std::pair<std::string, std::string>> ChatPage::pages()
{
    std::vector<std::pair<std::string, std::string>> found;
    auto targets = client->command(std::nullopt, "Target.getTargets", nlohmann::json::object(), in(60s));
    EXPECT_TRUE(targets) << targets.error();
    if (!targets)
        return found;
    for (auto const& info : (*targets)["targetInfos"]) {
        // The browser lists other kinds of target too, such as workers, which must not be counted
        // as tabs.
        if (info["type"] == "page")
            found.emplace_back(info["targetId"], info["url"]);
    }
    return found;
}

// Returns the last list read even if the count was never reached, so the caller's own assertion
// reports what was there.
std::vector<std::pair<std::string, std::string>> ChatPage::pages_once(std::size_t count)
{
    std::vector<std::pair<std::string, std::string>> found;
    (void)test_support::wait_until([&] {
        found = pages();
        return found.size() == count;
    });
    return found;
}

nlohmann::json ChatPage::page_events(std::string const& session) { return eval(session, "window.__fakeChat.events"); }

}
