/*
 * Exercises a cell that keeps the dictation's generation and phase together, so that both change
 * in one step. A dictation begins from None, becomes Active, and then goes either to
 * CancelRequested or to Committing, whichever is asked for first. Callers pass the generation they
 * were given, so a late call from an earlier dictation cannot touch the current one. The last test
 * puts the exclusion under real threads.
 */
#include "desktop/state/dictation_phase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace desktop {
namespace {

using Outcome = CancelRequest::Outcome;

TEST(DictationPhase, EachStartTakesTheNextGenerationAndOnlyFromNone)
{
    DictationPhaseCell cell;
    EXPECT_EQ(cell.load(), (DictationPhaseValue { .generation = 0, .phase = DictationPhase::None }));
    EXPECT_EQ(cell.begin(), 1u);
    EXPECT_EQ(cell.begin(), std::nullopt) << "active";
    EXPECT_TRUE(cell.end(1));
    EXPECT_EQ(cell.begin(), 2u);
    // The cell remembers only the current generation, so asking about an older one gives None and
    // not the phase it ended in.
    EXPECT_EQ(cell.phase_of(1), DictationPhase::None) << "another generation holds the word";
    EXPECT_EQ(cell.phase_of(2), DictationPhase::Active);
}

TEST(DictationPhase, ACancelRequestAndTheCommitExcludeEachOther)
{
    DictationPhaseCell cell;
    EXPECT_EQ(cell.request_cancel().outcome, Outcome::Refused) << "no dictation";
    auto const generation = *cell.begin();
    auto const accepted = cell.request_cancel();
    EXPECT_EQ(accepted.outcome, Outcome::Accepted);
    // The accepted request reports which generation it hit, so the canceller can name that
    // dictation in later calls.
    EXPECT_EQ(accepted.generation, generation);
    EXPECT_EQ(cell.request_cancel().outcome, Outcome::AlreadyRequested);
    EXPECT_FALSE(cell.swap(generation, DictationPhase::Active, DictationPhase::Committing)) << "the cancel won";

    // A swap takes effect only if generation and expected phase both match. This one takes back
    // the request, and the commit that failed above then succeeds.
    EXPECT_TRUE(cell.swap(generation, DictationPhase::CancelRequested, DictationPhase::Active)) << "a cancel thread that could not start";
    EXPECT_TRUE(cell.swap(generation, DictationPhase::Active, DictationPhase::Committing));
    EXPECT_EQ(cell.request_cancel().outcome, Outcome::Refused) << "too late once committing";
}

TEST(DictationPhase, AnEndOfAnotherGenerationChangesNothing)
{
    DictationPhaseCell cell;
    auto const first = *cell.begin();
    ASSERT_TRUE(cell.end(first));
    auto const second = *cell.begin();
    EXPECT_FALSE(cell.end(first));
    // The phase matches here, as the second dictation is Active; the stale generation alone makes
    // the swap fail.
    EXPECT_FALSE(cell.swap(first, DictationPhase::Active, DictationPhase::CancelRequested));
    EXPECT_EQ(cell.load(), (DictationPhaseValue { .generation = second, .phase = DictationPhase::Active }));
    EXPECT_TRUE(cell.end(second));
    EXPECT_TRUE(cell.end(second)) << "ending twice is harmless";
}

TEST(DictationPhase, RacingCancelsAndCommitsHaveExactlyOneWinner)
{
    // A single round may happen to run its threads one after another, so the race is repeated,
    // with a fresh cell each time.
    for (int round = 0; round < 200; ++round) {
        DictationPhaseCell cell;
        auto const generation = *cell.begin();
        std::atomic<int> cancels { 0 };
        std::atomic<int> commits { 0 };
        // Declared after the cell and the counters, so the threads are joined before the objects
        // they refer to are destroyed.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                if (cell.request_cancel().outcome == Outcome::Accepted)
                    ++cancels;
            });
            threads.emplace_back([&] {
                if (cell.swap(generation, DictationPhase::Active, DictationPhase::Committing))
                    ++commits;
            });
        }
        // Destroying a jthread joins it, so both counters are final when they are read.
        threads.clear();
        // Four threads cancel and four commit. If a cancel comes first, the other cancels get
        // AlreadyRequested and the swaps find no Active phase; if a commit comes first, the
        // remaining calls are refused.
        EXPECT_EQ(cancels + commits, 1);
    }
}

}
}
