/*
 * Streams a growing recording to the recognition worker from a thread of its own.
 * LiveAsrTask::start opens the stream and launches run_live_asr, which feeds new samples at each
 * poll until a control message ends it. Its result reaches join through the shared Outcome, while
 * progress goes out through the shared status. Whoever wants the result sends Finish and then
 * calls join; dropping the task cancels instead.
 */
#include "desktop/live_asr/live_asr_task.h"

#include "core/sys.h"
#include "desktop/audio/audio_error.h"
#include "desktop/records/result.h"

#include <fmt/core.h>

namespace desktop {

namespace {

constexpr char const* kThreadName = "zorvane-live-asr";

std::string file_error_text(char const* payload)
{
    return AudioError(AudioError::File { payload }).text();
}

// Ends the worker's stream after a failure; the answer does not matter.
void cancel_stream(core::WorkerManager& worker)
{
    (void)worker.stream_cancel();
}

// The error is copied into the status first and moved into the result afterwards, so both carry
// it.
Result<core::StreamingTranscriptionInfo> fail(core::WorkerManager& worker, LiveStatusShared const& status, std::string error)
{
    cancel_stream(worker);
    set_progress(status, failed_live_status(error));
    return std::unexpected(std::move(error));
}

}

std::size_t live_minimum_chunk(std::uint32_t sample_rate)
{
    // rate / 4 rounded half away from zero, in integers.
    auto const chunk = (std::uint64_t(sample_rate) + 2) / 4;
    // A rate of 16000 gives 4000 samples, a quarter of a second, and 22050 gives 22052 / 4 = 5513.
    // A rate of 0 or 1 would give 0, which is raised to 1 so that an empty chunk is never fed.
    return std::max<std::size_t>(chunk, 1);
}

Result<void> collect_and_feed(core::WorkerManager& worker, SampleList const& samples, std::size_t& cursor,
    std::vector<std::int16_t>& pending, std::uint32_t sample_rate, std::size_t minimum, LiveStatusShared const& status)
{
    {
        // The lock covers only the copying; the worker call below may take long and must not hold
        // up the recording.
        auto guard = samples.lock();
        if (!guard)
            return std::unexpected(file_error_text("录音样本锁已损坏。"));
        auto const& recorded = **guard;
        // Beyond the end, the iterator arithmetic below would be undefined.
        if (cursor > recorded.size())
            return std::unexpected(file_error_text("实时识别游标超出录音范围。"));
        pending.insert(pending.end(), recorded.begin() + std::ptrdiff_t(cursor), recorded.end());
        // The cursor moves on even when nothing is fed yet, because the samples now wait in
        // pending. With a minimum of 4000 and 1500 new samples at each poll, pending grows to
        // 1500, 3000 and 4500, and the third poll feeds all 4500.
        cursor = recorded.size();
    }
    if (pending.size() < minimum)
        return {};
    auto answer = worker.stream_feed(pending, sample_rate);
    if (!answer)
        return std::unexpected(answer.error().text());
    pending.clear();
    set_progress(status, running_live_status(*answer));
    return {};
}

Result<core::StreamingTranscriptionInfo> run_live_asr(core::WorkerManager& worker, SampleList const& samples, std::uint32_t sample_rate,
    core::Receiver<LiveAsrControl>& control, LiveStatusShared const& status)
{
    std::size_t const minimum_chunk = live_minimum_chunk(sample_rate);
    std::size_t cursor = 0;
    std::vector<std::int16_t> pending;
    pending.reserve(2 * minimum_chunk);
    std::optional<std::string> failure;

    while (true) {
        // The wait for a control message also sets the pace of feeding: a timeout means it is time
        // for the next chunk.
        auto message = control.recv_timeout(kLiveAsrPollInterval);
        if (!message && message.error() == core::RecvError::Timeout) {
            // After a failure the loop feeds nothing more but keeps listening, so that Finish can
            // still collect the error.
            if (failure)
                continue;
            if (auto fed = collect_and_feed(worker, samples, cursor, pending, sample_rate, minimum_chunk, status); !fed) {
                cancel_stream(worker);
                set_progress(status, failed_live_status(fed.error()));
                failure = std::move(fed.error());
            }
            continue;
        }
        // A receive error other than a timeout is treated like Cancel, as no further message can
        // be counted on.
        if (!message || *message == LiveAsrControl::Cancel) {
            cancel_stream(worker);
            return std::unexpected(std::string("实时识别已取消。"));
        }

        // Finish.
        if (failure)
            return fail(worker, status, std::move(*failure));
        // A minimum of 1 flushes the remainder however short it is, and with nothing pending no
        // feed takes place.
        if (auto fed = collect_and_feed(worker, samples, cursor, pending, sample_rate, 1, status); !fed)
            return fail(worker, status, std::move(fed.error()));
        auto finished = worker.stream_finish();
        if (!finished)
            return fail(worker, status, finished.error().text());
        set_progress(status, finished_live_status(*finished));
        return *finished;
    }
}

Result<LiveAsrTask> LiveAsrTask::start(std::shared_ptr<core::WorkerManager> worker,
    std::shared_ptr<SampleList> samples, std::uint32_t sample_rate, std::optional<std::string> context)
{
    core::StreamStartRequest request;
    request.context = std::move(context);
    auto opened = worker->stream_start(std::move(request));
    if (!opened)
        return std::unexpected(opened.error().text());

    // The answer to opening the stream is already published as a running status, before the thread
    // feeds anything.
    auto status = std::make_shared<LiveStatusShared>(running_live_status(*opened));
    auto [sender, receiver] = core::make_channel<LiveAsrControl>();
    auto outcome = std::make_shared<Outcome>();
    LiveAsrTask task(std::move(sender), status, outcome);

    // The thread holds its own shares of the worker, samples, status and outcome, so they stay
    // alive for it and the task object can be moved meanwhile.
    auto thread = core::start_named_thread(kThreadName,
        [worker, samples = std::move(samples), sample_rate, receiver = std::move(receiver), status, outcome]() mutable {
            outcome->result = run_live_asr(*worker, *samples, sample_rate, receiver, *status);
        });
    if (!thread) {
        // The stream is already open at this point and no thread exists that would end it.
        cancel_stream(*worker);
        return std::unexpected(fmt::format("无法启动实时识别任务：{}", core::sys::os_error_text(thread.error())));
    }
    task.m_thread = std::move(*thread);
    return task;
}

LiveAsrTask::LiveAsrTask(core::Sender<LiveAsrControl> control, std::shared_ptr<LiveStatusShared> status, std::shared_ptr<Outcome> outcome)
    : control(std::move(control))
    , status(std::move(status))
    , m_outcome(std::move(outcome))
{
}

LiveAsrTask& LiveAsrTask::operator=(LiveAsrTask&& other) noexcept
{
    if (this != &other) {
        // The old thread must end while control and m_outcome are still the ones it was started
        // with.
        cancel_and_join();
        control = std::move(other.control);
        status = std::move(other.status);
        // A moved-from optional still holds a value, so the exchange is what leaves the other task
        // without a thread to join.
        m_thread = std::exchange(other.m_thread, std::nullopt);
        m_outcome = std::move(other.m_outcome);
    }
    return *this;
}

LiveAsrTask::~LiveAsrTask()
{
    cancel_and_join();
}

void LiveAsrTask::cancel_and_join()
{
    // A task that was joined, moved from or never given a thread has nothing to stop, which makes
    // the destructor harmless after join.
    if (!m_thread || !m_thread->joinable())
        return;
    (void)control.send(LiveAsrControl::Cancel);
    (void)join();
}

// Sends nothing itself: run_live_asr returns only on Finish, Cancel or a broken channel, so
// without one of these the join would not end.
Result<core::StreamingTranscriptionInfo> LiveAsrTask::join()
{
    if (!m_thread || !m_thread->joinable())
        return std::unexpected(std::string("实时识别任务已经结束。"));
    // Taking the thread out first means a second call gets the error above.
    auto thread = std::exchange(m_thread, std::nullopt);
    // The result is read only after the thread has ended, so the read cannot race with its write.
    // An empty one means the thread stopped before storing it.
    if (auto joined = thread->join(); !joined || !m_outcome->result)
        return std::unexpected(std::string("实时识别任务异常退出。"));
    return std::move(*m_outcome->result);
}

}
