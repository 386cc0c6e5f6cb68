// BrowserRuntimeStatus: what the pages see of the managed browser, the
// reply of the browser-runtime commands and the payload of
// "zorvane://browser-runtime". A plain value; any thread.
#pragma once

#include "core/json_variants.h"
#include "desktop/records/snapshot_sequence.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

inline constexpr char const* kBrowserRuntimeEvent = "zorvane://browser-runtime";
// The archive size shown until the server declares one.
inline constexpr std::uint64_t kEstimatedArchiveBytes = 180'000'000;
inline constexpr char const* kManagedBrowserLabel = "Zorvane 内置 Chrome for Testing";

enum class BrowserRuntimePhase : std::uint8_t {
    NotInstalled = 0,
    Resolving = 1,
    Downloading = 2,
    Installing = 3,
    Ready = 4,
    Cancelled = 5,
    Failed = 6,
};

}

template<>
struct core::json::Variants<desktop::BrowserRuntimePhase> {
    static constexpr std::array<std::string_view, 7> names { "notInstalled", "resolving", "downloading", "installing", "ready", "cancelled", "failed" };
};

namespace desktop {

// Resolving, downloading and installing: a task is running.
bool is_busy(BrowserRuntimePhase phase);

struct BrowserRuntimeStatus {
    BrowserRuntimePhase phase { BrowserRuntimePhase::NotInstalled };
    bool installed { false };
    bool supported { true };
    bool systemBrowserAvailable { false };
    std::uint64_t downloadedBytes { 0 };
    std::uint64_t totalBytes { kEstimatedArchiveBytes };
    std::optional<double> bytesPerSecond;
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> selectedBrowser;
    std::string installPath;
    // The ordering mark (records/snapshot_sequence.h), written after the
    // keys above as "sequence" when set.
    SnapshotSequence sequence;

    bool operator==(BrowserRuntimeStatus const&) const = default;

    // The keys in this order, then the mark; a speed that is not finite is
    // null.
    nlohmann::ordered_json to_json_value() const;
};

}
