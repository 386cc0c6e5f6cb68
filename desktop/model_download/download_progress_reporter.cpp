/*
 * Routes each hub event by its type to a handler that works out its numbers and then changes the
 * shared download state through one gate, which drops changes once the download no longer runs.
 * Per-file counts and the last aggregate count are kept between events, because the two kinds of
 * event measure the same transfer separately. File and aggregate events only raise the downloaded
 * count, so one arriving late from another thread cannot pull it back.
 */
#include "desktop/model_download/download_progress_reporter.h"

#include "desktop/model_download/model_download_status.h"
#include "desktop/model_download/model_files.h"

#include <algorithm>

namespace desktop {

namespace {

constexpr char const* kDownloadingText = "正在下载本地识别模型…";
constexpr char const* kVerifyingText = "下载完成，正在检查模型完整性…";

// The first rate is an average, taken only once this much time has passed.
constexpr std::chrono::milliseconds kFirstRateDelay { 200 };

}

std::string_view download_file_label(std::string_view name)
{
    if (name.ends_with("weights.safetensors"))
        return kWeightsLabel;
    // Tested before the fallback, so "tokenizer_config.json" counts as vocabulary although it also
    // looks like a configuration file.
    if (name.find("tokenizer") != std::string_view::npos || name.ends_with("vocab.json"))
        return kVocabularyLabel;
    return kConfigurationLabel;
}

// m_clock is declared before m_started, so the clock is ready when the start time is read from it;
// keep that order.
DownloadProgressReporter::DownloadProgressReporter(platform::Shell& app, SharedDownloadInner inner, std::uint64_t generation, Clock clock)
    : m_app(app)
    , m_inner(std::move(inner))
    , m_generation(generation)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_aggregate_bytes(std::uint64_t { 0 })
    , m_started(m_clock())
{
}

template<typename Change>
void DownloadProgressReporter::update(Change&& change)
{
    ModelDownload::update(m_app, m_inner, m_generation, [&](ModelDownloadInner& inner) {
        // Verifying still counts as running; after a cancel, failure or install the change is not
        // applied.
        if (!is_running(inner.phase))
            return false;
        change(inner);
        return true;
    });
}

void DownloadProgressReporter::on_progress(platform::HubEvent const& event)
{
    std::visit([this](auto const& value) {
        using Event = std::decay_t<decltype(value)>;
        // The last branch takes whatever is left, so a new event type needs its own branch or it
        // would mark the download as completed.
        if constexpr (std::is_same_v<Event, platform::HubStartEvent>)
            on_start(value);
        else if constexpr (std::is_same_v<Event, platform::HubFilesEvent>)
            on_files(value);
        else if constexpr (std::is_same_v<Event, platform::HubAggregateEvent>)
            on_aggregate(value);
        else
            on_completed();
    },
        event);
}

void DownloadProgressReporter::on_start(platform::HubStartEvent const& event)
{
    update([&](ModelDownloadInner& inner) {
        inner.total_bytes = std::max(event.total_bytes, kModelTotalBytesFloor);
        inner.message = kDownloadingText;
    });
}

void DownloadProgressReporter::on_files(platform::HubFilesEvent const& event)
{
    std::uint64_t sum = 0;
    {
        auto files = m_files.lock();
        if (!files)
            return;
        // Overwrites a file's earlier counts and keeps files this event does not name. With A at
        // 100 and B at 50, an event carrying only A at 120 gives 170.
        for (auto const& entry : event.files)
            (**files)[entry.name] = { entry.done, entry.total };
        for (auto const& [name, counts] : **files)
            sum += counts.first;
    }

    // A file in progress is preferred to one just started; with neither, the label shown before
    // stays.
    auto chosen = std::ranges::find(event.files, platform::HubFileState::InProgress, &platform::HubFileProgress::state);
    if (chosen == event.files.end())
        chosen = std::ranges::find(event.files, platform::HubFileState::Started, &platform::HubFileProgress::state);
    std::optional<std::string_view> label;
    if (chosen != event.files.end())
        label = download_file_label(chosen->name);

    auto done = sum;
    if (auto aggregate = m_aggregate_bytes.lock())
        done = std::max(done, **aggregate);

    auto const now = m_clock();
    update([&](ModelDownloadInner& inner) {
        inner.downloaded_bytes = std::max(inner.downloaded_bytes, done);
        if (label)
            inner.current_file = std::string(*label);
        std::chrono::duration<double> const elapsed = now - m_started;
        // Set only while no rate is known: 30,000,000 bytes after 0.25 s give 120,000,000 bytes
        // per second. Later file events leave it alone.
        if (!inner.bytes_per_second && inner.downloaded_bytes > 0 && elapsed > kFirstRateDelay)
            inner.bytes_per_second = static_cast<double>(inner.downloaded_bytes) / elapsed.count();
    });
}

void DownloadProgressReporter::on_aggregate(platform::HubAggregateEvent const& event)
{
    if (auto aggregate = m_aggregate_bytes.lock())
        **aggregate = event.done;
    update([&](ModelDownloadInner& inner) {
        inner.downloaded_bytes = std::max(inner.downloaded_bytes, event.done);
        inner.total_bytes = std::max(inner.total_bytes, event.total);
        inner.bytes_per_second = event.bytes_per_second;
        inner.current_file = kWeightsLabel;
    });
}

void DownloadProgressReporter::on_completed()
{
    update([](ModelDownloadInner& inner) {
        inner.phase = ModelDownloadPhase::Verifying;
        // Fills the bar; file events still under way cannot lower it, since they take the maximum.
        inner.downloaded_bytes = inner.total_bytes;
        inner.bytes_per_second.reset();
        inner.current_file.reset();
        inner.message = kVerifyingText;
    });
}

}
