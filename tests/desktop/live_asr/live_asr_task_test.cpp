// LiveAsrTask against the real stand-in worker: what reaches the worker in
// each ending (Finish, Cancel, drop), the failure shapes of the status, and
// the thread's name. The recording is a shared sample list filled by the
// test, as the capture callback would fill it.
#include "desktop/live_asr/live_asr_task.h"

#include "desktop/records/result.h"
#include "support/file_contents.h"
#include "support/standin_worker.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using desktop::LiveAsrControl;
using desktop::LiveAsrStatus;
using desktop::LiveAsrTask;
using desktop::SampleList;
using Methods = std::vector<std::string>;

// Returns a copy made under the lock, which is let go when the statement ends, so the task's
// thread is not held up while a test compares. The first star opens what lock() returns, the
// second the guarded value.
LiveAsrStatus status_of(LiveAsrTask const& task)
{
    return **task.status->lock();
}

// Waits (bounded) until the status satisfies `done`.
template<typename Predicate>
bool wait_for_status(LiveAsrTask const& task, Predicate done)
{
    return test_support::wait_until([&] { return done(status_of(task)); });
}

// Counts this process's threads by the name Linux shows under /proc. The comm file ends with a
// newline, hence the one added here, and the kernel keeps 15 bytes of a name, so callers pass the
// shortened form.
int threads_named(std::string const& comm)
{
    int count = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (test_support::read_file(task.path() / "comm") == comm + "\n")
            ++count;
    }
    return count;
}

// The thread names itself as it starts: wait (bounded) for it.
bool eventually_threads_named(std::string const& comm, int count)
{
    return test_support::wait_until([&] { return threads_named(comm) == count; });
}

class LiveRecognition : public testing::Test {
protected:
    // Adds rising values that start again after 1000, so a lost, doubled or swapped sample shows:
    // append(10, 500) gives 500 to 509.
    void append(std::size_t count, std::int16_t first = 1)
    {
        // Held for the whole batch, because the task reads the list from its own thread: it sees
        // all of the batch or none of it.
        auto guard = m_samples->lock();
        for (std::size_t i = 0; i < count; ++i)
            (*guard)->push_back(std::int16_t(first + std::int16_t(i % 1000)));
    }

    // Starts at 16000 Hz, which makes the minimum chunk 4000 samples; the sample counts in the
    // tests below are chosen around that number.
    LiveAsrTask started(std::optional<std::string> context = std::nullopt)
    {
        auto task = LiveAsrTask::start(m_worker, m_samples, 16000, std::move(context));
        EXPECT_TRUE(task) << (task ? "" : task.error());
        return std::move(*task);
    }

    // Sends Finish first and then joins; the thread closes the stream and its result comes back
    // through join. send answers true only while the thread is still there to take the message.
    desktop::Result<core::StreamingTranscriptionInfo> finish(LiveAsrTask& task)
    {
        EXPECT_TRUE(task.control.send(LiveAsrControl::Finish));
        return task.join();
    }

    // Must stay above m_worker, whose initialiser calls manager() on it; members are initialised
    // in the order they are declared.
    test_support::StandinWorker m_standin;
    std::shared_ptr<core::WorkerManager> m_worker { m_standin.manager() };
    std::shared_ptr<SampleList> m_samples { std::make_shared<SampleList>() };
};

TEST(LiveMinimumChunk, IsAQuarterOfTheRateRoundedHalfAwayFromZero)
{
    // 5 / 4 = 1.25 goes down to 1, while 6 / 4 = 1.5 goes up to 2. For 1 and 0 the rounded value
    // would be 0 and is lifted to 1, so a chunk is not empty. The largest rate gives
    // 1073741823.75, rounded up to 1073741824; adding 2 before the division in 32 bits would wrap
    // there.
    std::pair<std::uint32_t, std::size_t> const cases[] = {
        { 48000, 12000 }, { 44100, 11025 }, { 16000, 4000 }, { 6, 2 }, { 5, 1 }, { 7, 2 }, { 2, 1 }, { 1, 1 }, { 0, 1 },
        { 4294967295U, 1073741824 },
    };
    for (auto [rate, chunk] : cases)
        EXPECT_EQ(desktop::live_minimum_chunk(rate), chunk) << rate;
}

TEST_F(LiveRecognition, StartOpensTheStreamWithTheDefaultsAndTheContext)
{
    auto task = started("词典 热词");
    auto const status = status_of(task);
    EXPECT_TRUE(status.active);
    EXPECT_FALSE(status.fallbackRequired);
    EXPECT_EQ(status.engine, "mock-streaming");
    EXPECT_TRUE(eventually_threads_named("zorvane-live-as", 1)) << "the OS keeps the first 15 bytes of zorvane-live-asr";

    auto result = finish(task);
    ASSERT_TRUE(result) << result.error();
    auto const requests = m_standin.requests();
    ASSERT_FALSE(requests.empty());
    // Compares the whole object, so an added, missing or renamed parameter fails, while the order
    // of the keys does not matter.
    EXPECT_EQ(requests[0]["params"], nlohmann::json::parse(R"({"chunk_size_seconds":4.0,"context":"词典 热词","endpointing_mode":"energy",
        "finalization_mode":"accuracy","language":"zh","max_context_seconds":30.0})"));
    // No bounded wait is needed here: join has returned, so the thread must already be gone.
    EXPECT_EQ(threads_named("zorvane-live-as"), 0);
}

// Without samples there must be no empty stream_feed between the start and the finish.
TEST_F(LiveRecognition, FinishWithNothingPendingGoesStraightToStreamFinish)
{
    auto task = started();
    auto result = finish(task);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->finalized);
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_finish" }));
    auto const status = status_of(task);
    EXPECT_FALSE(status.active);
    EXPECT_FALSE(status.fallbackRequired);
    EXPECT_TRUE(result->finalized);
}

TEST_F(LiveRecognition, FinishFeedsWhatIsStillPendingFirst)
{
    auto task = started();
    // Ten samples are far below the chunk of 4000, so they are not fed while recording. Finish has
    // to feed the rest whatever its size, or the end of the recording would be lost.
    append(10, 500);
    auto result = finish(task);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_feed", "stream_finish" }));
    EXPECT_EQ(m_standin.fed_samples(), (std::vector<std::int16_t> { 500, 501, 502, 503, 504, 505, 506, 507, 508, 509 }));
    EXPECT_EQ(result->chunks_processed, 1U);
    EXPECT_DOUBLE_EQ(result->audio_seconds, 10.0 / 16000.0);
    // The last status is built from the final result, so what is shown and what join returns
    // agree.
    EXPECT_EQ(status_of(task), desktop::finished_live_status(*result));
}

TEST_F(LiveRecognition, AQuarterSecondPendingIsFedWhileRecordingAndEverySampleOnce)
{
    auto task = started();
    append(3999);
    // Nothing signals that a feed did not happen, so the test can just leave time in which a wrong
    // one would show.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(status_of(task).chunksProcessed, 0U) << "3999 samples are less than a quarter second";
    append(1);
    // Waits for the first feed before adding more; otherwise both batches could go out in one
    // request and the method list below would differ.
    ASSERT_TRUE(wait_for_status(task, [](LiveAsrStatus const& status) { return status.chunksProcessed == 1; }));
    EXPECT_TRUE(status_of(task).active);
    // Starts below zero, so negative samples are carried too. 2500 is less than a chunk and waits
    // for Finish: 4000 + 2500 = 6500 samples in two feeds.
    append(2500, -7);
    auto result = finish(task);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_feed", "stream_feed", "stream_finish" }));
    // Comparing with the whole recording shows that the samples went out once and in order, across
    // the border between the two feeds.
    EXPECT_EQ(m_standin.fed_samples(), **m_samples->lock());
    EXPECT_DOUBLE_EQ(result->audio_seconds, 6500.0 / 16000.0);
}

TEST_F(LiveRecognition, AFailedFeedFailsAtOnceAndFinishAnswersTheSameFailure)
{
    m_standin.scenario(nlohmann::json::parse(R"([{"method": "stream_feed", "error": {"code": "engine_busy", "message": "try later"}}])"));
    auto task = started();
    append(4000);
    ASSERT_TRUE(wait_for_status(task, [](LiveAsrStatus const& status) { return status.fallbackRequired; }));
    EXPECT_EQ(status_of(task), desktop::failed_live_status("worker error (engine_busy): try later"));
    // The pauses on both sides of another full chunk give the task time to feed again, which it
    // must not do after a failure.
    std::this_thread::sleep_for(200ms);
    append(4000);
    std::this_thread::sleep_for(200ms);

    auto result = finish(task);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "worker error (engine_busy): try later");
    // The stream is cancelled twice, so the worker has to accept a cancel for a stream already
    // abandoned.
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_feed", "stream_cancel", "stream_cancel" }))
        << "no feed after the failure, and no stream_finish";
    // Compared as text, so the order of the keys and the form of the numbers are fixed as well.
    EXPECT_EQ(status_of(task).to_json_value().dump(),
        R"({"active":false,"text":"","stableText":"","chunksProcessed":0,"audioSeconds":0.0,"latencySeconds":0.0,)"
        R"("lastLatencySeconds":0.0,"engine":"","fallbackRequired":true,"error":"worker error (engine_busy): try later"})");
}

TEST_F(LiveRecognition, AFailedFinishCancelsTheStream)
{
    m_standin.scenario(nlohmann::json::parse(R"([{"method": "stream_finish", "error": {"code": "engine_failed", "message": "gone"}}])"));
    auto task = started();
    auto result = finish(task);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "worker error (engine_failed): gone");
    // The cancel after the refused finish keeps the worker from being left with an open stream.
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_finish", "stream_cancel" }));
    EXPECT_EQ(status_of(task), desktop::failed_live_status("worker error (engine_failed): gone"));
}

TEST_F(LiveRecognition, AStartTheWorkerRefusesStartsNoTask)
{
    m_standin.scenario(nlohmann::json::parse(R"([{"method": "stream_start", "error": {"code": "no_model", "message": "load first"}}])"));
    // Called directly, not through started(), which expects success and unpacks the task.
    auto task = LiveAsrTask::start(m_worker, m_samples, 16000, std::nullopt);
    ASSERT_FALSE(task);
    EXPECT_EQ(task.error(), "worker error (no_model): load first");
    EXPECT_EQ(threads_named("zorvane-live-as"), 0);
}

TEST_F(LiveRecognition, CancelAbandonsTheStreamEvenAfterAFailure)
{
    m_standin.scenario(nlohmann::json::parse(R"([{"method": "stream_feed", "error": {"code": "engine_busy", "message": "try later"}}])"));
    auto task = started();
    append(4000);
    // The failure has to be in place before Cancel is sent, or the task could end without having
    // fed anything.
    ASSERT_TRUE(wait_for_status(task, [](LiveAsrStatus const& status) { return status.fallbackRequired; }));
    ASSERT_TRUE(task.control.send(LiveAsrControl::Cancel));
    auto result = task.join();
    ASSERT_FALSE(result);
    // Cancel answers with its own text, where Finish in the same state repeats the feed error.
    EXPECT_EQ(result.error(), "实时识别已取消。");
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_feed", "stream_cancel", "stream_cancel" }));
    EXPECT_TRUE(status_of(task).fallbackRequired) << "a cancel leaves the status as it was";
}

TEST_F(LiveRecognition, DroppingATaskCancelsTheStreamAndWaitsForTheThread)
{
    {
        // The inner scope ends the task's life without Finish or Cancel, so its destructor has to
        // do the cancelling and the joining.
        auto task = started();
        append(100);
        // Makes sure the thread has its name first; otherwise the count of 0 after the scope could
        // hold for a thread still running unnamed.
        EXPECT_TRUE(eventually_threads_named("zorvane-live-as", 1));
    }
    EXPECT_EQ(threads_named("zorvane-live-as"), 0);
    EXPECT_EQ(m_standin.methods(), (Methods { "stream_start", "stream_cancel" })) << "the pending samples are not fed";
}

TEST_F(LiveRecognition, JoiningTwiceAnswersThatTheTaskHasEnded)
{
    auto task = started();
    ASSERT_TRUE(finish(task));
    // The first join has used up the thread and its result, so this one must answer with an error
    // and not block.
    auto again = task.join();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "实时识别任务已经结束。");
    EXPECT_FALSE(task.control.send(LiveAsrControl::Finish)) << "the thread has gone";
}

TEST_F(LiveRecognition, AnUnusableRecordingFailsWithTheFileTexts)
{
    auto task = started();
    // Makes locking the samples fail. The task notices by itself, although no sample was added,
    // and puts the error into the status before Finish is sent.
    m_samples->poison_for_testing();
    ASSERT_TRUE(wait_for_status(task, [](LiveAsrStatus const& status) { return status.fallbackRequired; }));
    auto result = finish(task);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "录音文件错误：录音样本锁已损坏。");
    EXPECT_EQ(status_of(task).error, "录音文件错误：录音样本锁已损坏。");
}

TEST_F(LiveRecognition, ARecordingThatShrankFailsTheCursorCheck)
{
    // The cursor is the index of the next sample to read. With 5 samples in the list, 10 lies past
    // the end, so the call has to fail before it copies or sends anything.
    std::size_t cursor = 10;
    std::vector<std::int16_t> pending;
    desktop::LiveStatusShared status;
    append(5);
    // Called on the test's own thread with no task running. The minimum chunk is 1, so a single
    // collected sample would already cause a request.
    auto fed = desktop::collect_and_feed(*m_worker, *m_samples, cursor, pending, 16000, 1, status);
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error(), "录音文件错误：实时识别游标超出录音范围。");
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(m_standin.methods().empty()) << "no request";
}

TEST_F(LiveRecognition, AFeedTheWorkerRefusesKeepsThePendingSamples)
{
    m_standin.scenario(nlohmann::json::parse(R"([{"method": "stream_feed", "error": {"code": "engine_busy", "message": "try later"}}])"));
    std::size_t cursor = 0;
    std::vector<std::int16_t> pending;
    desktop::LiveStatusShared status;
    append(6);
    // Six samples reach the minimum of 4, so the feed is tried and refused.
    ASSERT_FALSE(desktop::collect_and_feed(*m_worker, *m_samples, cursor, pending, 16000, 4, status));
    // The cursor moves when samples are copied into pending, not when the worker accepts them.
    // After the refusal they are kept there and are not read from the list again.
    EXPECT_EQ(cursor, 6U);
    EXPECT_EQ(pending.size(), 6U);
    EXPECT_EQ(**status.lock(), LiveAsrStatus {}) << "the caller writes the failed status";
}

}
