// A change of the Host is shown once, under the lock it was made in, and
// a poisoned lock or a refused change shows nothing.
#include "core/json_writer.h"
#include "desktop/records/result.h"
#include "desktop/status/change_host.h"
#include "support/app_state_support.h"

#include <gtest/gtest.h>
#include <string>

namespace desktop {
namespace {

// Runs the application state on a fake shell and reads the outcome from the events the shell
// recorded. The shell fixture must stay declared before the state, because members are initialized
// in that order and the state comes from f.start().
struct ChangeFixture {
    shell_test::Fixture f;
    std::shared_ptr<AppState> state = f.start();

    std::size_t statuses() const { return f.shell.events_named(kStatusEvent).size(); }
    std::string last_message() const
    {
        auto const events = f.shell.events_named(kStatusEvent);
        // The empty case is handled first because back() on an empty list is undefined.
        return events.empty() ? std::string() : events.back().payload["message"].get<std::string>();
    }
};

TEST(ChangeHost, EmitsOnceAfterTheWholeChange)
{
    ChangeFixture c;
    auto const changed = change_host(c.f.shell, c.state->host, [&](Host& host) {
        host.message = "第一";
        host.message = "第二";
        return 7;
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, 7) << "the change's own answer";
    EXPECT_EQ(c.statuses(), 1U);
    EXPECT_EQ(c.last_message(), "第二");
}

TEST(ChangeHost, AKeptHostEmitsNothing)
{
    ChangeFixture c;
    // A change that returns a HostChange decides for itself whether it is shown; other answers,
    // like the 7 above, do not hold the event back.
    auto const kept = change_host(c.f.shell, c.state->host, [](Host&) { return HostChange::Kept; });
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, HostChange::Kept);
    EXPECT_EQ(c.statuses(), 0U);
    auto const changed = change_host(c.f.shell, c.state->host, [](Host&) { return HostChange::Changed; });
    ASSERT_TRUE(changed);
    EXPECT_EQ(c.statuses(), 1U);
}

TEST(ChangeHost, APoisonedLockRunsNothingAndEmitsNothing)
{
    ChangeFixture c;
    c.state->host.poison_for_testing();
    bool ran = false;
    EXPECT_FALSE(change_host(c.f.shell, c.state->host, [&](Host&) { ran = true; }));
    // The replying form turns the poisoned lock into the sentence its caller passed in. A refused
    // change answers with its own error instead, as the next case shows.
    auto const reply = change_host_and_reply(c.f.shell, c.state->host, "无法更新", [&](Host&) { ran = true; });
    EXPECT_EQ(reply, std::unexpected(std::string("无法更新")));
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.statuses(), 0U);
}

TEST(ChangeHost, TheReplyIsTheEmittedStatusAndARefusalEmitsNothing)
{
    ChangeFixture c;
    auto const reply = change_host_and_reply(c.f.shell, c.state->host, "无法更新", [](Host& host) { host.message = "已更新"; });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message, "已更新");
    ASSERT_EQ(c.statuses(), 1U);
    EXPECT_EQ(core::json::write_compact(c.f.shell.events_named(kStatusEvent).back().payload), reply->to_json());

    // The message is written before the refusal, so it is the refusal that holds back the second
    // event, not the lack of a change.
    auto const refused = change_host_and_reply(c.f.shell, c.state->host, "无法更新", [](Host& host) -> Result<void> {
        host.message = "拒绝之前";
        return std::unexpected("正在忙");
    });
    EXPECT_EQ(refused, std::unexpected(std::string("正在忙")));
    EXPECT_EQ(c.statuses(), 1U) << "a refused change is not shown";
}

}
}
