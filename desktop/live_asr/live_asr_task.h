// LiveAsrTask: recognition while the user still speaks.
//
// `start` opens a stream in the recognition worker and starts the thread
// "zorvane-live-asr" (the OS sees its first 15 bytes, "zorvane-live-as").
// Every 80 ms the thread moves the samples recorded since its last look
// into a pending buffer, each sample copied once, and feeds the worker as
// soon as a quarter of a second is pending; each answer becomes the
// running status. The owner ends the task by sending Finish (the rest is
// fed, the stream finished, its answer returned by `join`) or Cancel (the
// stream is cancelled; "实时识别已取消。"). A failure on the way cancels the
// worker's stream at once and shows the failed status (fallbackRequired),
// but the thread goes on waiting, so that the owner always ends the task
// the same way; Finish then answers that failure. Dropping a task that
// still has its thread sends Cancel and waits for the thread.
//
// Threads: the task is owned by one thread at a time (the dictation steps).
// The live thread takes the recording's sample lock only to copy new
// samples and the worker client's process lock only inside its requests;
// it is the only writer of `status` after `start`. Control messages are
// seen between feeds: one sent during a request is acted on after it.
#pragma once

#include "core/channel.h"
#include "core/protocol_records.h"
#include "core/thread.h"
#include "core/worker_manager.h"
#include "desktop/audio/sample_conversion.h"
#include "desktop/live_asr/live_asr_status.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

enum class LiveAsrControl : std::uint8_t {
    Finish = 0,
    Cancel = 1,
};

inline constexpr std::chrono::milliseconds kLiveAsrPollInterval { 80 };

// A quarter of the rate rounded half away from zero, at least 1.
std::size_t live_minimum_chunk(std::uint32_t sample_rate);

class LiveAsrTask {
public:
    [[nodiscard]] static Result<LiveAsrTask> start(std::shared_ptr<core::WorkerManager> worker,
        std::shared_ptr<SampleList> samples, std::uint32_t sample_rate, std::optional<std::string> context);

    LiveAsrTask(LiveAsrTask&& other) noexcept = default;
    LiveAsrTask& operator=(LiveAsrTask&& other) noexcept;
    LiveAsrTask(LiveAsrTask const&) = delete;
    LiveAsrTask& operator=(LiveAsrTask const&) = delete;
    ~LiveAsrTask();

    // Waits for the thread and answers its result. A second join answers
    // "实时识别任务已经结束。"; a thread that ended abnormally
    // "实时识别任务异常退出。".
    Result<core::StreamingTranscriptionInfo> join();

    core::Sender<LiveAsrControl> control;
    std::shared_ptr<LiveStatusShared> status;

private:
    struct Outcome {
        std::optional<Result<core::StreamingTranscriptionInfo>> result;
    };

    LiveAsrTask(core::Sender<LiveAsrControl> control, std::shared_ptr<LiveStatusShared> status, std::shared_ptr<Outcome> outcome);
    void cancel_and_join();

    std::optional<core::Thread> m_thread;
    std::shared_ptr<Outcome> m_outcome;
};

// The thread's body.
Result<core::StreamingTranscriptionInfo> run_live_asr(core::WorkerManager& worker, SampleList const& samples, std::uint32_t sample_rate,
    core::Receiver<LiveAsrControl>& control, LiveStatusShared const& status);

// Moves the samples after `cursor` into `pending` and feeds them when at
// least `minimum` are pending; `pending` is emptied only by a feed the
// worker accepted.
Result<void> collect_and_feed(core::WorkerManager& worker, SampleList const& samples, std::size_t& cursor,
    std::vector<std::int16_t>& pending, std::uint32_t sample_rate, std::size_t minimum, LiveStatusShared const& status);

}
