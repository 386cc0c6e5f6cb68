// ModelDownloadStatus: what the pages see of the model download, the reply
// of the model commands and the payload of "zorvane://model-download".
// A plain value; any thread.
#pragma once

#include "core/json_variants.h"
#include "desktop/model_download/model_files.h"
#include "desktop/records/snapshot_sequence.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

inline constexpr char const* kModelDownloadEvent = "zorvane://model-download";

enum class ModelDownloadPhase : std::uint8_t {
    NotInstalled = 0,
    Downloading = 1,
    Verifying = 2,
    Ready = 3,
    Cancelled = 4,
    Failed = 5,
};

}

template<>
struct core::json::Variants<desktop::ModelDownloadPhase> {
    static constexpr std::array<std::string_view, 6> names { "notInstalled", "downloading", "verifying", "ready", "cancelled", "failed" };
};

namespace desktop {

// Downloading and verifying: a download task owns the state.
inline bool is_running(ModelDownloadPhase phase)
{
    return phase == ModelDownloadPhase::Downloading || phase == ModelDownloadPhase::Verifying;
}

struct ModelDownloadStatus {
    ModelDownloadPhase phase { ModelDownloadPhase::NotInstalled };
    bool installed { false };
    bool supported { true };
    std::uint64_t downloadedBytes { 0 };
    std::uint64_t totalBytes { kModelTotalBytesFloor };
    std::optional<double> bytesPerSecond;
    std::optional<std::string> currentFile;
    std::string message;
    std::string modelPath;
    // The ordering mark (records/snapshot_sequence.h), written after the
    // keys above as "sequence" when set.
    SnapshotSequence sequence;

    bool operator==(ModelDownloadStatus const&) const = default;

    // The keys in this order, then the mark; a rate that is not finite is
    // null.
    nlohmann::ordered_json to_json_value() const;
};

}
