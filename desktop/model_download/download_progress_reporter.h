// DownloadProgressReporter: turns the model hub's progress events into
// updates of the download state and "zorvane://model-download" events.
//
// One per download task, handed to the hub client, which may call it from
// several transfer threads. An update is made only while the state still
// belongs to this reporter's generation and a download is running;
// anything else is dropped without an event. Its three locks are taken one
// at a time, in the order `files`, `aggregate_bytes`, the download state;
// none is held while emitting.
#pragma once

#include "core/guarded.h"
#include "desktop/model_download/model_download_manager.h"
#include "platform/model_hub.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kWeightsLabel = "模型权重";
inline constexpr char const* kVocabularyLabel = "语言词表";
inline constexpr char const* kConfigurationLabel = "模型配置";

// What the progress line calls a file: names ending in
// "weights.safetensors" are the weights; names with "tokenizer" or ending
// in "vocab.json" the vocabulary; anything else the configuration.
std::string_view download_file_label(std::string_view name);

class DownloadProgressReporter final : public platform::HubProgressHandler {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `started` is taken now, from `clock` (the steady clock by default).
    DownloadProgressReporter(platform::Shell& app, SharedDownloadInner inner, std::uint64_t generation, Clock clock = {});

    void on_progress(platform::HubEvent const& event) override;

    core::Guarded<std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>>> const& files_for_testing() const { return m_files; }
    core::Guarded<std::uint64_t> const& aggregate_bytes_for_testing() const { return m_aggregate_bytes; }

private:
    void on_start(platform::HubStartEvent const& event);
    void on_files(platform::HubFilesEvent const& event);
    void on_aggregate(platform::HubAggregateEvent const& event);
    void on_completed();

    // Applies `change` when the state is this generation's and running,
    // then emits the new status.
    template<typename Change>
    void update(Change&& change);

    platform::Shell& m_app;
    SharedDownloadInner m_inner;
    std::uint64_t m_generation;
    Clock m_clock;
    core::Guarded<std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>>> m_files;
    core::Guarded<std::uint64_t> m_aggregate_bytes;
    std::chrono::steady_clock::time_point m_started;
};

}
