// ModelDownloadManager: the download state of the recognition model.
//
// This build has no model download and no directory validation yet, so the
// manager reports what it can honestly say: the model is not installed.
// The status record and its JSON form are the ones the pages expect.
// `status` may be called from any thread; it never touches the disk.
#pragma once

#include "desktop/records/json_optional.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

inline constexpr std::uint64_t kModelTotalBytesFloor = 2'505'000'000;

enum class ModelDownloadPhase : std::uint8_t {
    NotInstalled = 0,
    Downloading = 1,
    Verifying = 2,
    Ready = 3,
    Cancelled = 4,
    Failed = 5,
};

inline std::string_view model_download_phase_name(ModelDownloadPhase phase)
{
    switch (phase) {
    case ModelDownloadPhase::NotInstalled:
        return "notInstalled";
    case ModelDownloadPhase::Downloading:
        return "downloading";
    case ModelDownloadPhase::Verifying:
        return "verifying";
    case ModelDownloadPhase::Ready:
        return "ready";
    case ModelDownloadPhase::Cancelled:
        return "cancelled";
    case ModelDownloadPhase::Failed:
        break;
    }
    return "failed";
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

    nlohmann::ordered_json to_json_value() const
    {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["phase"] = model_download_phase_name(phase);
        json["installed"] = installed;
        json["supported"] = supported;
        json["downloadedBytes"] = downloadedBytes;
        json["totalBytes"] = totalBytes;
        json["bytesPerSecond"] = optional_json(bytesPerSecond);
        json["currentFile"] = optional_json(currentFile);
        json["message"] = message;
        json["modelPath"] = modelPath;
        return json;
    }
};

class ModelDownloadManager {
public:
    explicit ModelDownloadManager(std::filesystem::path model_dir)
        : m_model_dir(std::move(model_dir))
    {
        m_status.message = "首次使用前需要下载一次本地识别模型。";
        m_status.modelPath = m_model_dir.string();
    }

    std::filesystem::path const& model_dir() const { return m_model_dir; }
    ModelDownloadStatus status() const { return m_status; }
    ModelDownloadStatus refresh() const { return m_status; }

private:
    std::filesystem::path m_model_dir;
    ModelDownloadStatus m_status;
};

}
