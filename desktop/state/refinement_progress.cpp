/*
 * Moves the Host's refinement record and its message together through one ChatGPT refinement: the
 * start empties the record, each update stamps one stage, and a failure stores its text and time.
 * Updates and failures create a missing record, so neither needs the start to have run.
 */
#include "desktop/state/refinement_progress.h"

#include "desktop/state/refinement_progress_record.h"

#include <cstdint>
#include <limits>

namespace desktop {

void start_refinement_progress(Host& host)
{
    host.refinement_progress = RefinementProgress {};
    host.message = "正在把整理文字发送到 ChatGPT…";
}

void apply_refinement_progress(Host& host, RefinementProgressUpdate update)
{
    auto& progress = host.refinement_progress ? *host.refinement_progress : host.refinement_progress.emplace();
    switch (update.stage) {
    case RefinementStage::MessageSent:
        progress.messageSentSeconds = update.seconds;
        host.message = "ChatGPT 已收到文字，正在等待回复首字…";
        return;
    case RefinementStage::FirstText:
        progress.firstTextSeconds = update.seconds;
        host.message = "ChatGPT 已开始回复，正在生成完整整理结果…";
        return;
    case RefinementStage::GenerationFinished:
        progress.generationFinishedSeconds = update.seconds;
        host.message = "ChatGPT 已生成回复，Zorvane 正在读取并校验…";
        return;
    // A retry clears the stamps and the error, since a leftover `failedSeconds` would keep
    // `is_finished()` true during the new attempt. Only the retry count survives.
    case RefinementStage::Retrying:
        progress.messageSentSeconds.reset();
        progress.firstTextSeconds.reset();
        progress.generationFinishedSeconds.reset();
        progress.zorvaneCompletedSeconds.reset();
        progress.failedSeconds.reset();
        progress.error.reset();
        // Stays at 255, as one more increment would wrap the std::uint8_t to 0.
        if (progress.retryCount < std::numeric_limits<std::uint8_t>::max())
            ++progress.retryCount;
        host.message = "ChatGPT 临时生成失败，正在自动重试一次…";
        return;
    case RefinementStage::Completed:
        break;
    }
    // Completed, and any stage value this program does not know.
    progress.zorvaneCompletedSeconds = update.seconds;
    host.message = "Zorvane 已读取并校验整理结果。";
}

void fail_refinement_progress(Host& host, std::string text, double seconds)
{
    auto& progress = host.refinement_progress ? *host.refinement_progress : host.refinement_progress.emplace();
    // Copied, because the same text is moved into the message below.
    progress.error = text;
    progress.failedSeconds = seconds;
    host.message = std::move(text);
}

}
