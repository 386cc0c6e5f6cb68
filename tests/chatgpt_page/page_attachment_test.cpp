// Attaching the chat tab and telling whether its composer is ready, in
// Debian's Chromium against the fake chat site.
#include "shared_browser.h"

#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/chatgpt_bridge/page_readiness.h"

#include "core/tcp.h"
#include "support/wait_until.h"

#include <algorithm>
#include <fmt/format.h>
#include <thread>

namespace desktop {
namespace {

using Kind = ComposerReadiness::Kind;
using nlohmann::json;

// A failed evaluation, or a value that is not a string, becomes an empty address. The comparisons
// below then fail with a readable difference instead of throwing.
std::string session_url(CdpClient& client, std::string const& session)
{
    auto href = client.evaluate(session, "location.href", in(60s));
    return href && href->is_string() ? href->get<std::string>() : std::string();
}

using PageAttachment = ChatPage;

TEST_F(PageAttachment, EachVariantOfThePageHasItsReadiness)
{
    // Port 0 lets the system pick a free port. The listener goes out of scope before the number is
    // used, so nothing is expected to answer there and the browser shows its own error page.
    std::uint16_t closed_port = 0;
    {
        auto listener = core::TcpListener::bind_loopback(0);
        ASSERT_TRUE(listener);
        closed_port = listener->port();
    }
    struct Case {
        std::string path;
        ComposerReadiness expected;
    };
    // The paths are opened on the fake site. The last entry is a whole address, which open() takes
    // as it stands because it contains "://".
    Case const cases[] = {
        { "/?scenario=ready", { Kind::Ready, "" } },
        { "/?scenario=rich", { Kind::Ready, "" } },
        { "/?scenario=loggedOut", { Kind::Blocked, kChatGptLoggedOutText } },
        // Redirected to the login address, which has no login button of
        // the recognised names.
        { "/?scenario=loginPage", { Kind::Blocked, kChatGptLoggedOutText } },
        { "/?scenario=challenge", { Kind::Blocked, kChatGptChallengeText } },
        { "/?scenario=waiting", { Kind::Waiting, "" } },
        { fmt::format("http://127.0.0.1:{}/", closed_port), { Kind::Blocked, kChatGptBrowserErrorText } },
    };
    for (auto const& c : cases) {
        auto const session = open(c.path);
        auto readiness = composer_readiness_cancellable(*client, session, in(60s), {});
        ASSERT_TRUE(readiness) << c.path << ": " << readiness.error();
        EXPECT_EQ(*readiness, c.expected) << c.path << " at " << session_url(*client, session);
    }
    // The query says yes the first time it is asked. A cancel comes back as an error of the
    // result, not as a further kind of readiness.
    auto cancelled = composer_readiness_cancellable(*client, open("/"), in(60s), [] { return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "已取消本次 ChatGPT 整理。");
}

// Five tabs are open before the attach: the blank one from SetUp, the challenge, the start page,
// the conversation and the one on localhost. Closing two of them leaves three.
TEST_F(PageAttachment, TheReadyConversationTabIsKeptAndTheOtherChatTabsClosed)
{
    open("/?scenario=challenge");
    open("/");
    auto const conversation = open("/c/abc");
    // Another site (the same server under another host name) is none of
    // the bridge's business.
    open(fmt::format("http://localhost:{}/", site.port()));

    auto session = attach_chatgpt_page(*client, site.host(), site.url("/"), in(60s));
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session_url(*client, *session), site.url("/c/abc"));

    // The browser may still list a closed tab for a moment, so the list is read until it has three
    // entries. It is sorted because the order of targets is not part of what is tested; the
    // expected list is written in sorted order.
    std::vector<std::string> left;
    for (auto const& [id, url] : pages_once(3))
        left.push_back(url);
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string> { "about:blank", site.url("/c/abc"), fmt::format("http://localhost:{}/", site.port()) }));
}

TEST_F(PageAttachment, AWaitingTabIsKeptWhenNoneIsReadyAndTheComposerWaitRunsOnIt)
{
    // Long enough that the tab is still waiting when it is attached.
    ASSERT_TRUE(site.set_scenario({ { "composerDelayMs", 2000 } }));
    open("/?scenario=loggedOut");
    open("/c/late");

    // No tab is ready here: one is logged out and the other still waits for its composer. The
    // waiting one must win even though it was opened last.
    auto session = attach_chatgpt_page(*client, site.host(), site.url("/"), in(60s));
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session_url(*client, *session), site.url("/c/late"));
    EXPECT_EQ(pages_once(2).size(), 2u) << "the logged-out tab is closed";

    // The wait runs on the session that the attach returned. The composer comes after about 2000
    // ms, well inside the deadline, so the wait has to succeed on that tab without a reload by the
    // test.
    auto ready = wait_for_composer(*client, *session, in(60s), {});
    ASSERT_TRUE(ready) << ready.error();
}

TEST_F(PageAttachment, WithoutAChatTabANewOneIsOpenedAtTheAddress)
{
    // Only the blank tab exists, so the attach has nothing to keep. It succeeds although the new
    // page is logged out; the composer wait further down is what reports that.
    auto session = attach_chatgpt_page(*client, site.host(), site.url("/?scenario=loggedOut"), in(60s));
    ASSERT_TRUE(session) << session.error();
    auto const all = pages();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(std::ranges::any_of(all, [&](auto const& page) { return page.second == site.url("/?scenario=loggedOut"); }));
    // Not checked for readiness on the way: the caller's wait tells.
    auto waited = wait_for_composer(*client, *session, in(60s), {});
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), kChatGptLoggedOutText);
}

TEST_F(PageAttachment, TheComposerWaitEndsAtTheDeadlineWithTheLoginHintOrWhenCancelled)
{
    auto const session = open("/?scenario=waiting");
    // The page never shows a composer: only the deadline ends the wait.
    auto missing = wait_for_composer(*client, session, in(600ms), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), kChatGptComposerMissingText);

    // The query answers no three times and yes on the fourth call, when the counter reaches 4. The
    // cancel is therefore seen in the middle of the wait, which has to keep asking rather than ask
    // once at the start.
    int asked = 0;
    auto cancelled = wait_for_composer(*client, session, in(60s), [&] { return ++asked > 3; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "已取消本次 ChatGPT 整理。");
}

TEST_F(PageAttachment, TheRateLimitDialogIsAcknowledgedOrLeftWhenItHasNoButton)
{
    ASSERT_TRUE(site.set_scenario({ { "rateLimitDialog", true } }));
    auto const session = open("/");
    // True means that a dialog was found, whether or not it could be closed. The first call finds
    // it and clicks it away, so the second returns false.
    auto found = dismiss_history_rate_limit_dialog(*client, session, in(60s));
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(*found);
    EXPECT_EQ(eval(session, "document.querySelector('#rate-limit') === null"), true);
    auto again = dismiss_history_rate_limit_dialog(*client, session, in(60s));
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(*again);

    ASSERT_TRUE(site.set_scenario({ { "rateLimitDialog", true }, { "rateLimitButton", false } }));
    auto const stuck = open("/");
    // Without a button the dialog cannot be acknowledged. Each round still reports it as found,
    // without an error, and leaves it on the page.
    for (int round = 0; round < 2; ++round) {
        auto still = dismiss_history_rate_limit_dialog(*client, stuck, in(60s));
        ASSERT_TRUE(still) << still.error();
        EXPECT_TRUE(*still);
    }
    EXPECT_EQ(eval(stuck, "document.querySelector('#rate-limit') !== null"), true);
}

TEST_F(PageAttachment, TheDocumentMarkerChangesWithAReloadOnly)
{
    auto const session = open("/");
    // The marker is JSON text holding the address and the document's time origin. A reload keeps
    // the address but gives a new time origin, so the marker tells two loads of one page apart.
    auto first = page_document_marker(*client, session, in(60s));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(page_document_marker(*client, session, in(60s)), first);
    auto const parsed = json::parse(*first);
    EXPECT_EQ(parsed["href"], site.url("/"));
    EXPECT_TRUE(parsed["timeOrigin"].is_number());

    ASSERT_TRUE(client->command(session, "Page.reload", json::object(), in(60s)));
    // The reload command can be answered while the old document is still there, so one reading is
    // not enough. A reading that fails during the navigation counts as not yet changed, and the
    // assertions after the wait judge the last one.
    auto reloaded = page_document_marker(*client, session, in(60s));
    (void)test_support::wait_until([&] {
        reloaded = page_document_marker(*client, session, in(60s));
        return reloaded && *reloaded != *first;
    });
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_NE(*reloaded, *first);
}

TEST_F(PageAttachment, AnEvaluationOvertakenByANavigationCountsAsWaiting)
{
    // The browser's answer when the document goes away under a running
    // evaluation is what the readiness check takes for "still loading".
    auto const session = open("/");
    // The promise never settles. Only the reload it starts after 50 ms can end the evaluation
    // before its deadline, and that must come back as an error.
    auto overtaken = client->evaluate(session, "new Promise(() => setTimeout(() => location.reload(), 50))", in(60s));
    ASSERT_FALSE(overtaken);
    EXPECT_TRUE(is_lost_page_context_failure(overtaken.error())) << overtaken.error();
}

}
}
