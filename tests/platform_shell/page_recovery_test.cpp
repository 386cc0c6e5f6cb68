// What the shell does with a page that does not come up or goes away: the
// remedy for each trouble, the bounded row of attempts, the longer wait of
// each later attempt, and what ends a row (the page getting ready, the user
// asking for the window).
#include "platform/linux/page_recovery.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::PageRecovery;
using platform::PageRemedy;
using platform::PageTrouble;

TEST(PageRecovery, each_trouble_gets_its_remedy_and_a_row_ends_after_three)
{
    struct Case {
        char const* what;
        // Fed in order to one recovery object; the remedy at the same index is the expected
        // answer, so the two lists have equal length.
        std::vector<PageTrouble> troubles;
        std::vector<PageRemedy> remedies;
    };
    using enum PageTrouble;
    using enum PageRemedy;
    // The remedy depends on the trouble and on its place in the row. NotReady gives Reload as the
    // first trouble but EndWebProcess as the second, even when the one before it was a crash. Once
    // three attempts are spent, any further trouble gives LeaveAsItIs.
    Case const cases[] = {
        { "a crashed web process is loaded again", { WebProcessCrashed }, { Reload } },
        { "so is one over its memory limit", { WebProcessOutOfMemory }, { Reload } },
        { "and one the application ended", { WebProcessEnded }, { Reload } },
        { "a failed load is loaded again", { LoadFailed }, { Reload } },
        { "a silent script is loaded again once, then its process is ended", { NotReady, NotReady, NotReady }, { Reload, EndWebProcess, EndWebProcess } },
        { "a load without its document ends the process", { NoDocument }, { EndWebProcess } },
        { "a page that stopped answering ends the process", { StoppedAnswering }, { EndWebProcess } },
        { "after three attempts in a row the page is left", { LoadFailed, LoadFailed, LoadFailed, LoadFailed, WebProcessCrashed },
            { Reload, Reload, Reload, LeaveAsItIs, LeaveAsItIs } },
        { "the row counts every trouble alike", { WebProcessCrashed, NotReady, LoadFailed, StoppedAnswering },
            { Reload, EndWebProcess, Reload, LeaveAsItIs } },
    };
    for (auto const& [what, troubles, remedies] : cases) {
        // A new object for each case, because attempts carried over from the previous case would
        // shorten the row.
        PageRecovery recovery;
        std::vector<PageRemedy> got;
        for (auto trouble : troubles)
            got.push_back(recovery.remedy_for(trouble));
        EXPECT_EQ(got, remedies) << what;
        // Spending the third attempt is not giving up yet: three NotReady leave this false, and
        // only a fourth trouble turns it true. Each case needs at least one remedy, since `back()`
        // on an empty vector is undefined.
        EXPECT_EQ(recovery.gave_up(), remedies.back() == LeaveAsItIs) << what;
    }
}

TEST(PageRecovery, each_later_attempt_of_a_row_waits_longer_for_the_script)
{
    PageRecovery recovery;
    // Starts with the wait before any trouble, then gains one entry per attempt, so the comparison
    // below also covers the step from the first load to the first attempt.
    std::vector<std::chrono::seconds> waits { recovery.ready_time() };
    for (int i = 0; i < PageRecovery::kReloadsInARow; ++i) {
        (void)recovery.remedy_for(PageTrouble::NotReady);
        waits.push_back(recovery.ready_time());
    }
    for (std::size_t i = 1; i < waits.size(); ++i)
        EXPECT_GT(waits[i], waits[i - 1]) << "attempt " << i;
    recovery.page_ready();
    EXPECT_EQ(recovery.ready_time(), waits.front()) << "a new row starts with the first wait";
}

TEST(PageRecovery, a_ready_page_starts_a_new_row_and_only_a_given_up_page_is_restored)
{
    PageRecovery recovery;
    // Each round spends two attempts. Without the reset by `page_ready`, the second crash of round
    // 1 would be the fourth in the row and be left alone instead of reloaded.
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(recovery.remedy_for(PageTrouble::WebProcessCrashed), PageRemedy::Reload) << "round " << round;
        EXPECT_EQ(recovery.remedy_for(PageTrouble::WebProcessCrashed), PageRemedy::Reload) << "round " << round;
        recovery.page_ready();
    }
    EXPECT_FALSE(recovery.restore()) << "a page in its row is not loaded again on request";

    // One call more than the row allows: the first ones use up the attempts, and the last is the
    // one that makes the recovery give up.
    for (int i = 0; i <= PageRecovery::kReloadsInARow; ++i)
        (void)recovery.remedy_for(PageTrouble::LoadFailed);
    ASSERT_TRUE(recovery.gave_up());
    // A successful restore also clears the row, so the checks after it depend on this call.
    EXPECT_TRUE(recovery.restore());
    EXPECT_FALSE(recovery.gave_up());
    EXPECT_EQ(recovery.attempts(), 0);
    EXPECT_EQ(recovery.remedy_for(PageTrouble::LoadFailed), PageRemedy::Reload) << "a restored page has a new row";
}

}
