/*
 * Pins down how the two halves of a channel behave while both exist and after one has gone. Values
 * arrive in the order sent, the receiver hears Disconnected only once the queue is empty and the
 * last sender is gone, and a send returns false when the receiver is gone. Two cases use real
 * threads, for a blocked receive and for several producers at once; the reply channel carries a
 * single value.
 */
#include "core/channel.h"

#include "core/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using core::RecvError;

TEST(Channel, DeliversInOrderAndDrainsAfterTheSendersAreGone)
{
    auto [tx, rx] = core::make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    {
        auto copy = tx;
        EXPECT_TRUE(copy.send(3));
    }
    tx.disconnect();
    EXPECT_FALSE(tx.send(4)) << "a disconnected sender sends nothing";
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.recv_timeout(0ms), 3);
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Disconnected));
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Disconnected));
    EXPECT_EQ(rx.recv_timeout(1s), std::unexpected(RecvError::Disconnected));
}

TEST(Channel, EmptyAndTimeoutWhileASenderRemains)
{
    auto [tx, rx] = core::make_channel<int>();
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.recv_timeout(30ms), std::unexpected(RecvError::Timeout));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    // A deadline already in the past is an ordinary timeout.
    EXPECT_EQ(rx.recv_deadline(std::chrono::steady_clock::now() - 1s), std::unexpected(RecvError::Timeout));
    auto copy = tx;
    tx.disconnect();
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty)) << "the copy still counts as a sender";
}

TEST(Channel, SendFailsOnceTheReceiverIsGone)
{
    auto [tx, rx] = core::make_channel<std::shared_ptr<int>>();
    auto value = std::make_shared<int>(1);
    EXPECT_TRUE(tx.send(value));
    // One reference is held here and one by the queued copy.
    EXPECT_EQ(value.use_count(), 2);
    {
        // Moving the receiver into this scope destroys it at the closing brace, while the sender
        // lives on.
        auto gone = std::move(rx);
    }
    EXPECT_EQ(value.use_count(), 1) << "queued values are dropped with the receiver";
    EXPECT_FALSE(tx.send(value));
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Channel, BlockedReceiverWakesOnValueAndOnDisconnect)
{
    auto [tx, rx] = core::make_channel<std::string>();
    // The sender is moved in, so the thread holds the only one and its disconnect() ends the
    // channel. The pauses give recv() time to block before each event.
    auto producer = core::start_named_thread("zorvane-test-send", [sender = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        (void)sender.send("late");
        std::this_thread::sleep_for(20ms);
        sender.disconnect();
    });
    ASSERT_TRUE(producer);
    EXPECT_EQ(rx.recv(), "late");
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Disconnected));
    ASSERT_TRUE(producer->join());
}

TEST(Channel, ManyProducersKeepTheirOwnOrder)
{
    auto [tx, rx] = core::make_channel<std::pair<int, int>>();
    std::vector<core::Thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.push_back(core::start_named_thread("zorvane-test-send", [p, sender = tx] {
            for (int n = 0; n < 500; ++n)
                (void)sender.send({ p, n });
        }).value());
    }
    // The loop below ends only when every sender is gone, and this one would otherwise outlive the
    // producers' copies.
    tx.disconnect();
    std::vector<int> next(4, 0);
    int total = 0;
    while (auto item = rx.recv()) {
        // `next` holds the number expected from each producer. The producers may interleave
        // freely, but each one's own numbers must come as 0, 1, 2 and so on; 4 producers with 500
        // values make 2000.
        EXPECT_EQ(item->second, next[item->first]++);
        ++total;
    }
    EXPECT_EQ(total, 2000);
    for (auto& producer : producers)
        ASSERT_TRUE(producer.join());
}

TEST(Channel, ReplyIsSentAtMostOnce)
{
    auto [reply, rx] = core::make_reply_channel<int>();
    EXPECT_TRUE(std::move(reply).send(42));
    // The reply was used up by the first send, so 43 is refused and the receiver gets 42 and then
    // Disconnected.
    EXPECT_FALSE(std::move(reply).send(43));
    EXPECT_EQ(rx.recv(), 42);
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Disconnected));
}

TEST(Channel, ReplyDroppedUnsentDisconnects)
{
    auto [reply, rx] = core::make_reply_channel<int>();
    {
        auto dropped = std::move(reply);
    }
    EXPECT_EQ(rx.recv_timeout(1s), std::unexpected(RecvError::Disconnected));

    auto [unanswered, waiting] = core::make_reply_channel<int>();
    EXPECT_EQ(waiting.recv_timeout(10ms), std::unexpected(RecvError::Timeout));
    {
        auto gone = std::move(waiting);
    }
    EXPECT_FALSE(std::move(unanswered).send(1));
}

TEST(Channel, ErrorTexts)
{
    EXPECT_EQ(core::recv_error_text(RecvError::Timeout), "timed out waiting on channel");
    EXPECT_EQ(core::recv_error_text(RecvError::Disconnected), "channel is empty and sending half is closed");
    EXPECT_EQ(core::recv_error_text(RecvError::Empty), "receiving on an empty channel");
}

}
