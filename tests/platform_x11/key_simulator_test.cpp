/*
 * Checks how the paste keystroke is sent: Control down, V clicked, Control up, with Control let go
 * even when V fails. The fake keyboard records the operations that succeed and can be told to fail
 * chosen ones or its own creation. A `PasteTicket` decides between a sender and a waiter that
 * gives up: whoever claims it first wins, and the ticket form of `send_paste_keystroke` sends
 * nothing once the waiter has won.
 */
#include "platform/fake/fake_key_simulator.h"
#include "platform/key_simulator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

using Op = FakeKeySimulator::Operation;
using Event = FakeKeySimulator::Event;

// One row of the table: the operations told to fail, the events that should still be recorded, and
// the error expected back, or none for success.
struct FailureCase {
    std::string name;
    std::vector<std::pair<Op, SimulatedKey>> failing;
    std::vector<Event> sent;
    std::optional<std::string> error;
};

class PasteKeystroke : public ::testing::TestWithParam<FailureCase> { };

TEST_P(PasteKeystroke, SendsControlVAndAlwaysLetsControlGo)
{
    FakeKeySimulator keyboard;
    // The text is built from the enum values, so a failed click of V reads "2-1 failed".
    // Reordering `Operation` or `SimulatedKey` changes the texts expected in the table.
    for (auto const& [operation, key] : GetParam().failing)
        keyboard.fail_for_testing(operation, key, fmt::format("{}-{} failed", static_cast<int>(operation), static_cast<int>(key)));
    auto simulator = keyboard.factory()();
    ASSERT_TRUE(simulator);

    auto result = send_paste_keystroke(**simulator);

    // A failed operation leaves no event, which is why a failing Control press expects an empty
    // list.
    EXPECT_EQ(keyboard.events_for_testing(), GetParam().sent);
    if (GetParam().error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), *GetParam().error);
    } else {
        EXPECT_TRUE(result);
    }
}

// When both V and the release fail, the first error is the one returned: "2-1 failed", not "1-0
// failed".
INSTANTIATE_TEST_SUITE_P(Failures, PasteKeystroke, ::testing::Values(
    FailureCase { "AllSent", {},
        { { Op::Press, SimulatedKey::Control }, { Op::Click, SimulatedKey::V }, { Op::Release, SimulatedKey::Control } }, std::nullopt },
    FailureCase { "ControlPressFailsSendsNothing", { { Op::Press, SimulatedKey::Control } }, {}, "0-0 failed" },
    FailureCase { "VFailsStillReleasesControl", { { Op::Click, SimulatedKey::V } },
        { { Op::Press, SimulatedKey::Control }, { Op::Release, SimulatedKey::Control } }, "2-1 failed" },
    FailureCase { "ReleaseFails", { { Op::Release, SimulatedKey::Control } },
        { { Op::Press, SimulatedKey::Control }, { Op::Click, SimulatedKey::V } }, "1-0 failed" },
    FailureCase { "VErrorComesBeforeReleaseError", { { Op::Click, SimulatedKey::V }, { Op::Release, SimulatedKey::Control } },
        { { Op::Press, SimulatedKey::Control } }, "2-1 failed" }),
    [](auto const& info) { return info.param.name; });

TEST(PasteTicket, OnlyTheFirstClaimWins)
{
    PasteTicket sent_first;
    EXPECT_EQ(sent_first.claim_for_sending(), PasteClaim::Won);
    EXPECT_EQ(sent_first.claim_for_abandoning(), PasteClaim::Lost);
    EXPECT_EQ(sent_first.claim_for_sending(), PasteClaim::Lost);

    PasteTicket abandoned_first;
    EXPECT_EQ(abandoned_first.claim_for_abandoning(), PasteClaim::Won);
    EXPECT_EQ(abandoned_first.claim_for_sending(), PasteClaim::Lost);
}

TEST(PasteTicket, RacingClaimsHaveExactlyOneWinner)
{
    for (int round = 0; round < 500; ++round) {
        PasteTicket ticket;
        // Both threads spin on this flag until they are let go together; otherwise the first
        // thread could finish its claim before the second had started.
        std::atomic<bool> go { false };
        // Plain variables are enough: each is written by one thread and read after that thread was
        // joined.
        PasteClaim sender = PasteClaim::Lost;
        PasteClaim waiter = PasteClaim::Lost;
        std::thread sending([&] {
            while (!go.load()) {
            }
            sender = ticket.claim_for_sending();
        });
        std::thread abandoning([&] {
            while (!go.load()) {
            }
            waiter = ticket.claim_for_abandoning();
        });
        go.store(true);
        sending.join();
        abandoning.join();
        // Equal answers would mean two winners or two losers, so one comparison covers both. It
        // stands after the joins because a fatal assertion returns at once, and destroying a
        // joinable `std::thread` terminates the program.
        ASSERT_NE(sender, waiter) << "round " << round;
    }
}

TEST(PasteForTicket, AbandonedTicketSendsNothing)
{
    FakeKeySimulator keyboard;
    PasteTicket ticket;
    ASSERT_EQ(ticket.claim_for_abandoning(), PasteClaim::Won);

    auto result = send_paste_keystroke(keyboard.factory(), ticket);

    // An empty outer result means the ticket was already lost, which is different from a failed
    // send.
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(keyboard.events_for_testing().empty());
}

TEST(PasteForTicket, ClaimsTheTicketAndSends)
{
    FakeKeySimulator keyboard;
    PasteTicket ticket;

    auto result = send_paste_keystroke(keyboard.factory(), ticket);

    // The outer value says the claim was won, the inner one whether the keys went out.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_EQ(keyboard.events_for_testing().size(), 3u);
    // The waiter arriving late learns that the keystroke went out.
    EXPECT_EQ(ticket.claim_for_abandoning(), PasteClaim::Lost);
}

TEST(PasteForTicket, CreationFailureIsTheResult)
{
    FakeKeySimulator keyboard;
    keyboard.fail_creation_for_testing("no keyboard");
    PasteTicket ticket;

    auto result = send_paste_keystroke(keyboard.factory(), ticket);

    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text(), "no keyboard");
    // The ticket stays claimed although no key was sent, so a late waiter has to take the error
    // from the result.
    EXPECT_EQ(ticket.claim_for_abandoning(), PasteClaim::Lost);
}

}
}
