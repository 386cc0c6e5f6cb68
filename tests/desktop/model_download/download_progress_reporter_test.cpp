// DownloadProgressReporter on a test clock: each kind of hub event, the
// label choice, the first rate and its delay, the floors, and the events
// dropped for another generation or a download that no longer runs.
#include "desktop/model_download/download_progress_reporter.h"
#include "platform/fake/fake_shell.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using desktop::ModelDownloadPhase;
using platform::HubFileState;

// Sets up the shared download state at generation 3 and Downloading, in which the reporter takes
// events. Tests send events through the reporter, then read that state and the events the fake
// shell received.
class ReporterTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_inner = std::make_shared<core::Guarded<desktop::ModelDownloadInner>>(desktop::ModelDownloadInner {
            .generation = 3,
            .phase = ModelDownloadPhase::Downloading,
            .message = "正在连接模型下载服务…",
            .model_path = "/models/m",
        });
    }

    // Made on first use, and the time for the rate counts from then, so a test about rates calls
    // this once before it moves m_now. The clock lambda reads m_now through this and sees later
    // changes.
    desktop::DownloadProgressReporter& reporter()
    {
        if (!m_reporter)
            m_reporter.emplace(m_shell, m_inner, 3, [this] { return m_now; });
        return *m_reporter;
    }

    desktop::ModelDownloadInner state() const { return **m_inner->lock(); }
    // Counts published events, which tells a dropped event from one that was taken but changed
    // nothing.
    std::size_t emitted() const { return m_shell.events_named("zorvane://model-download").size(); }

    static platform::HubEvent files(std::vector<platform::HubFileProgress> entries) { return platform::HubFilesEvent { std::move(entries) }; }

    platform::FakeShell m_shell;
    desktop::SharedDownloadInner m_inner;
    std::chrono::steady_clock::time_point m_now { std::chrono::steady_clock::time_point {} + 1h };
    // Declared last and so destroyed first, before the shell, the state and the clock value it
    // works with.
    std::optional<desktop::DownloadProgressReporter> m_reporter;
};

TEST_F(ReporterTest, TheStartEventNeverLowersTheTotalBelowTheFloor)
{
    // 1000 is below the floor of 2'505'000'000, so the floor becomes the total; the 3'000'000'000
    // that follows is above it and is taken as sent.
    reporter().on_progress(platform::HubStartEvent { 1000 });
    EXPECT_EQ(state().total_bytes, 2'505'000'000u);
    EXPECT_EQ(state().message, "正在下载本地识别模型…");
    reporter().on_progress(platform::HubStartEvent { 3'000'000'000 });
    EXPECT_EQ(state().total_bytes, 3'000'000'000u);
    EXPECT_EQ(emitted(), 2u);
    auto payload = m_shell.events_named("zorvane://model-download").back().payload;
    EXPECT_EQ(payload["totalBytes"], 3'000'000'000u);
    EXPECT_EQ(payload["phase"], "downloading");
}

TEST_F(ReporterTest, FileEventsSumEveryFileAndLabelTheOneInProgress)
{
    // 10 + 5 = 15 bytes. The first file is complete, so the started one gives the label.
    reporter().on_progress(files({ { "config.json", 10, 10, HubFileState::Complete }, { "vocab.json", 5, 50, HubFileState::Started } }));
    EXPECT_EQ(state().downloaded_bytes, 15u);
    EXPECT_EQ(state().current_file, "语言词表");

    // In progress wins over started, whatever the order.
    reporter().on_progress(files({ { "tokenizer_config.json", 1, 9, HubFileState::Started }, { "weights.safetensors", 100, 1000, HubFileState::InProgress } }));
    // Counts are kept per file from one event to the next: 15 from before plus 1 + 100 makes 116,
    // though this event does not name the first two files.
    EXPECT_EQ(state().downloaded_bytes, 116u);
    EXPECT_EQ(state().current_file, "模型权重");

    // All complete: the label stays as it was.
    reporter().on_progress(files({ { "merges.txt", 7, 7, HubFileState::Complete } }));
    EXPECT_EQ(state().downloaded_bytes, 123u);
    EXPECT_EQ(state().current_file, "模型权重");

    // A later, smaller count for a file never lowers what was shown.
    reporter().on_progress(files({ { "weights.safetensors", 0, 1000, HubFileState::Started } }));
    // Taken as sent, the 0 for the weights would bring the sum down to 10 + 5 + 1 + 0 + 7 = 23.
    EXPECT_EQ(state().downloaded_bytes, 123u);
    EXPECT_EQ(state().current_file, "模型权重");
    // All four events were published, even the last, which left the byte count as it was.
    EXPECT_EQ(emitted(), 4u);
}

TEST_F(ReporterTest, TheFirstRateIsAnAverageTakenOnceAfterAFifthOfASecond)
{
    // Creates the reporter before the clock moves, so the 200 ms below count as elapsed time.
    reporter();
    m_now += 200ms;
    reporter().on_progress(files({ { "weights.safetensors", 1000, 5000, HubFileState::InProgress } }));
    EXPECT_FALSE(state().bytes_per_second.has_value()) << "not more than 0.2 s yet";
    m_now += 300ms;
    reporter().on_progress(files({ { "weights.safetensors", 2000, 5000, HubFileState::InProgress } }));
    ASSERT_TRUE(state().bytes_per_second.has_value());
    // The average since the start: 2000 bytes in 0.2 + 0.3 = 0.5 s, that is 4000 bytes a second.
    EXPECT_DOUBLE_EQ(*state().bytes_per_second, 2000 / 0.5);
    m_now += 500ms;
    reporter().on_progress(files({ { "weights.safetensors", 4000, 5000, HubFileState::InProgress } }));
    EXPECT_DOUBLE_EQ(*state().bytes_per_second, 2000 / 0.5) << "set once, not recomputed";
}

TEST_F(ReporterTest, NoRateWhileNothingArrived)
{
    reporter();
    // A full second is well past the delay, so it is the byte count of 0 that holds the rate back.
    // It stays absent rather than becoming 0.
    m_now += 1s;
    reporter().on_progress(files({ { "config.json", 0, 10, HubFileState::Started } }));
    EXPECT_FALSE(state().bytes_per_second.has_value());
}

TEST_F(ReporterTest, AggregateEventsCarryTheRateAndRaiseTheFileCounts)
{
    reporter().on_progress(platform::HubAggregateEvent { 500, 3'000'000'000, 123.5 });
    EXPECT_EQ(state().downloaded_bytes, 500u);
    EXPECT_EQ(state().total_bytes, 3'000'000'000u);
    EXPECT_EQ(state().bytes_per_second, 123.5);
    // An aggregate event names no file, so the label falls to that of the weights.
    EXPECT_EQ(state().current_file, "模型权重");

    // Both counts are lower than before and are ignored, 400 against 500 and 10 against
    // 3'000'000'000. The rate has no such floor and follows the latest event.
    reporter().on_progress(platform::HubAggregateEvent { 400, 10, std::nullopt });
    EXPECT_EQ(state().downloaded_bytes, 500u);
    EXPECT_EQ(state().total_bytes, 3'000'000'000u);
    EXPECT_FALSE(state().bytes_per_second.has_value()) << "an event without a rate clears it";

    // The aggregate count stands in when the files add up to less.
    reporter().on_progress(platform::HubAggregateEvent { 900, 0, std::nullopt });
    reporter().on_progress(files({ { "config.json", 10, 10, HubFileState::Complete } }));
    // The files add up to 10, less than the 900 of the aggregate count, so the larger one is
    // shown.
    EXPECT_EQ(state().downloaded_bytes, 900u);
    EXPECT_EQ(**reporter().aggregate_bytes_for_testing().lock(), 900u);
}

TEST_F(ReporterTest, CompletionMovesToVerifying)
{
    reporter().on_progress(platform::HubAggregateEvent { 500, 2'600'000'000, 9.0 });
    reporter().on_progress(platform::HubCompletedEvent {});
    auto const now = state();
    EXPECT_EQ(now.phase, ModelDownloadPhase::Verifying);
    // Raised from 500 to the total, so the progress shown is complete once the download is.
    EXPECT_EQ(now.downloaded_bytes, 2'600'000'000u);
    EXPECT_FALSE(now.bytes_per_second.has_value());
    EXPECT_FALSE(now.current_file.has_value());
    EXPECT_EQ(now.message, "下载完成，正在检查模型完整性…");

    // Verifying still runs: a late aggregate event is taken.
    reporter().on_progress(platform::HubAggregateEvent { 2'700'000'000, 0, std::nullopt });
    EXPECT_EQ(state().downloaded_bytes, 2'700'000'000u);
}

// What the shared state holds when the events arrive. The reporter stays at generation 3, and each
// row differs from an accepted state in one point: a newer generation, or a phase in which nothing
// is downloading or being verified.
struct DroppedCase {
    char const* name;
    std::uint64_t generation;
    ModelDownloadPhase phase;
};

class ReporterDrops : public ReporterTest, public testing::WithParamInterface<DroppedCase> { };

TEST_P(ReporterDrops, EventsOfAnotherGenerationOrAStoppedDownload)
{
    {
        // Locked in a scope of its own, so the lock is free again before state() and the reporter
        // take it.
        auto guard = m_inner->lock();
        (*guard)->generation = GetParam().generation;
        (*guard)->phase = GetParam().phase;
        (*guard)->message = "下载已暂停；再次点击下载时会继续准备模型。";
    }
    auto const before = state().status();
    reporter().on_progress(platform::HubStartEvent { 3'000'000'000 });
    reporter().on_progress(files({ { "weights.safetensors", 100, 1000, HubFileState::InProgress } }));
    reporter().on_progress(platform::HubAggregateEvent { 200, 3'000'000'000, 1.0 });
    reporter().on_progress(platform::HubCompletedEvent {});
    // Compares the whole status, as the four events between them would change the totals, the
    // label, the rate and the phase.
    EXPECT_EQ(state().status(), before);
    EXPECT_EQ(emitted(), 0u);
}

// The case name becomes part of the test's name, which GoogleTest does not allow to hold spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ReporterDrops,
    testing::Values(
        DroppedCase { "NewerGeneration", 4, ModelDownloadPhase::Downloading },
        DroppedCase { "Cancelled", 3, ModelDownloadPhase::Cancelled },
        DroppedCase { "Failed", 3, ModelDownloadPhase::Failed },
        DroppedCase { "Ready", 3, ModelDownloadPhase::Ready }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ReporterTest, APoisonedLockDropsTheEvent)
{
    reporter();
    // state() needs this same lock, so the check below asks the shell alone.
    m_inner->poison_for_testing();
    reporter().on_progress(platform::HubStartEvent { 3'000'000'000 });
    EXPECT_EQ(emitted(), 0u);

    // With the files lock poisoned the per-file event is dropped too.
    auto fresh = std::make_shared<core::Guarded<desktop::ModelDownloadInner>>(desktop::ModelDownloadInner { .generation = 3, .phase = ModelDownloadPhase::Downloading });
    desktop::DownloadProgressReporter other(m_shell, fresh, 3);
    // The per-file counts have a lock of their own. The shared state is still usable here, but
    // without those counts there is no sum to write, so its bytes stay at 0.
    other.files_for_testing().poison_for_testing();
    other.on_progress(files({ { "config.json", 10, 10, HubFileState::Complete } }));
    EXPECT_EQ((**fresh->lock()).downloaded_bytes, 0u);
    // A poisoned aggregate counter is skipped, the update still made.
    other.aggregate_bytes_for_testing().poison_for_testing();
    // The files lock is still poisoned too, so this also shows that an aggregate event does not
    // depend on it.
    other.on_progress(platform::HubAggregateEvent { 77, 0, std::nullopt });
    EXPECT_EQ((**fresh->lock()).downloaded_bytes, 77u);
}

}
