/*
 * Checks the two commands that answer a status snapshot: get_status refreshes the Host and answers
 * without an event, and dismissing the overlay action also emits what it answers. In both, the
 * repository's settings win over the Host's copy, which is used when there is no repository. The
 * tests prepare the state directly under its locks, inside inner blocks, so that each guard is
 * released before the command takes the same lock.
 */
#include "desktop/commands/status_commands.h"
#include "desktop/status/emit_status.h"
#include "support/app_state_support.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(GetStatus, RefreshesTheHostFromTheRepositoryAndEmitsNothing)
{
    shell_test::Fixture f;
    auto state = f.start();
    {
        // The repository is changed without telling the Host, so the new values can reach the
        // reply only through a refresh.
        auto repository = state->repository_state.lock();
        auto changed = Settings::defaults();
        changed.removeFillers = false;
        ASSERT_TRUE((*repository)->repository->update_settings(changed));
        ASSERT_TRUE((*repository)->repository->add_dictionary("甲", "乙"));
    }
    auto status = get_status(*state);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->settings.removeFillers);
    EXPECT_EQ(status->dictionaryCount, 1U);
    EXPECT_FALSE(status->modelAvailable);
    EXPECT_FALSE(status->persistenceMessage);
    auto host = state->host.lock();
    EXPECT_FALSE((*host)->settings.removeFillers) << "kept in the Host";
    EXPECT_TRUE(f.shell.emitted_events().empty());
}

TEST(GetStatus, WithoutRepositoryOnlyThePersistenceMessageIsSet)
{
    shell_test::Fixture f;
    std::filesystem::create_directories(f.data_dir());
    // Valid JSON, but an array is not a usable data file, so the state starts without a repository
    // and keeps an open error.
    shell_test::write_file(f.data_dir() / kDataFileName, "[]");
    auto state = f.start();
    {
        // Clearing the Host's message proves that the one in the reply is taken from the
        // repository's open error. The limit of 3 marks the settings as the Host's own.
        auto host = state->host.lock();
        (*host)->settings.historyLimit = 3;
        (*host)->persistence_message.reset();
    }
    auto status = get_status(*state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->settings.historyLimit, 3U) << "the settings the Host has";
    auto repository = state->repository_state.lock();
    EXPECT_EQ(status->persistenceMessage, (*repository)->open_error);
}

TEST(GetStatus, PoisonedLocks)
{
    shell_test::Fixture f;
    auto state = f.start();
    state->repository_state.poison_for_testing();
    auto status = get_status(*state);
    ASSERT_TRUE(status) << "still a full snapshot";
    EXPECT_EQ(status->persistenceMessage, "无法读取本地设置状态。");

    // Both locks are poisoned by now. A lost repository still leaves a snapshot to answer, but
    // without the Host there is nothing to build one from, so this is an error.
    state->host.poison_for_testing();
    EXPECT_EQ(get_status(*state), std::unexpected(std::string("无法读取本地识别状态")));
}

// The reply is the emitted snapshot: the data file's settings, not the
// Host's older copy, so a page that receives the reply after the event
// shows no older state.
TEST(DismissOverlayAction, ClearsTheActionEmitsAndAnswersTheEmittedSnapshot)
{
    shell_test::Fixture f;
    auto state = f.start();
    {
        auto host = state->host.lock();
        (*host)->overlay_action = OverlayAction::ChatGptLogin;
        (*host)->overlay_action_attached = true;
        (*host)->settings.historyLimit = 42; // older than the repository's
    }
    auto status = dismiss_overlay_action(f.shell, *state);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->overlayAction);
    EXPECT_FALSE(status->overlayActionAttached);
    // 100 is the repository's value; 42 would mean that the reply was built from the Host's older
    // copy.
    EXPECT_EQ(status->settings.historyLimit, 100U);
    auto const events = f.shell.events_named(kStatusEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(events[0].payload["overlayAction"].is_null());
    EXPECT_EQ(events[0].payload["settings"]["historyLimit"], 100) << "the event carries the data file's";
    // Compares the whole payload, so no field of the reply may differ from the event.
    EXPECT_EQ(events[0].payload, status->to_json_value());

    // Nothing to dismiss: still emitted and answered.
    EXPECT_TRUE(dismiss_overlay_action(f.shell, *state));
    // Counts both calls: the one that cleared the action and the one that found nothing to clear.
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), 2U);

    state->host.poison_for_testing();
    EXPECT_EQ(dismiss_overlay_action(f.shell, *state), std::unexpected(std::string("无法关闭悬浮提示。")));
}

}
}
