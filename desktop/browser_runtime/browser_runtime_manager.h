// BrowserRuntimeManager: the browser the program can install for the
// ChatGPT refiner.
//
// This build has no browser download yet: the manager only keeps the
// runtime root it was built for. The status record and its JSON form are
// the ones the pages expect. Any thread may read it.
#pragma once

#include "desktop/browser_runtime/managed_browser_path.h"
#include "core/json_variants.h"
#include "desktop/records/json_optional.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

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

struct BrowserRuntimeStatus {
    BrowserRuntimePhase phase { BrowserRuntimePhase::NotInstalled };
    bool installed { false };
    bool supported { true };
    bool systemBrowserAvailable { false };
    std::uint64_t downloadedBytes { 0 };
    std::uint64_t totalBytes { 180'000'000 };
    std::optional<double> bytesPerSecond;
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> selectedBrowser;
    std::string installPath;

    nlohmann::ordered_json to_json_value() const
    {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["phase"] = phase;
        json["installed"] = installed;
        json["supported"] = supported;
        json["systemBrowserAvailable"] = systemBrowserAvailable;
        json["downloadedBytes"] = downloadedBytes;
        json["totalBytes"] = totalBytes;
        json["bytesPerSecond"] = optional_json(bytesPerSecond);
        json["message"] = message;
        json["version"] = optional_json(version);
        json["selectedBrowser"] = optional_json(selectedBrowser);
        json["installPath"] = installPath;
        return json;
    }
};

class BrowserRuntimeManager {
public:
    explicit BrowserRuntimeManager(std::filesystem::path root)
        : m_root(std::move(root))
    {
    }

    std::filesystem::path const& root() const { return m_root; }
    // The executable of the installed runtime (it may not exist yet).
    std::filesystem::path executable() const { return managed_browser_executable(m_root); }

private:
    std::filesystem::path m_root;
};

}
