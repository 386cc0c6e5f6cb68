// ModelDownloadManager: the download state of the recognition model.
//
// One per AppState, for the whole run. The state sits in a mutex-guarded
// ModelDownloadInner shared with the running download task and its
// progress reporter, and changes only as BackgroundDownload
// (background_download/background_download.h) changes it: every start and
// every cancel begins a new generation, whatever carries an older one is
// dropped, nothing is emitted while the mutex is held (it is held for
// copies, short updates and the disk checks of `start` and `refresh`), and
// nobody takes the Host lock while holding it.
//
// `status` never touches the disk; `refresh` checks the model directory
// first. `start` and `cancel` are the model commands' bodies after their
// Host checks (the caller takes and releases the Host lock before calling
// them). Any thread may call any of them; the download itself runs on the
// shell's task runtime, never on the caller's thread.
#pragma once

#include "core/guarded.h"
#include "desktop/background_download/background_download.h"
#include "desktop/model_download/model_download_status.h"
#include "desktop/model_download/model_files.h"
#include "desktop/records/result.h"
#include "platform/app_paths.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kModelInstalledText = "本地识别模型已经安装。";
inline constexpr char const* kModelNotInstalledText = "首次使用前需要下载一次本地识别模型。";
inline constexpr char const* kModelMissingText = "没有找到完整的本地识别模型。";
inline constexpr char const* kDownloadConnectingText = "正在连接模型下载服务…";
inline constexpr char const* kDownloadPausedText = "下载已暂停；再次点击下载时会继续准备模型。";
inline constexpr char const* kModelInstallCompleteText = "模型安装完成，可以开始本地听写。";
inline constexpr char const* kDownloadStateUnreadableText = "无法读取模型下载状态。";
inline constexpr char const* kDownloadCancelFailedText = "无法取消模型下载。";
inline constexpr char const* kModelUnsupportedText = "当前模型包仅支持 Apple 芯片 Mac。";

struct ModelDownloadInner {
    std::uint64_t generation { 0 };
    ModelDownloadPhase phase { ModelDownloadPhase::NotInstalled };
    bool installed { false };
    bool supported { true };
    std::uint64_t downloaded_bytes { 0 };
    std::uint64_t total_bytes { kModelTotalBytesFloor };
    std::optional<double> bytes_per_second;
    std::optional<std::string> current_file;
    std::string message;
    std::string model_path;
    // The running task's abort switch; it stops at its transfer's next
    // check, and its late result is dropped by the generation.
    std::optional<std::stop_source> task;

    ModelDownloadStatus status() const;
};

// What the model download adds to the background-download machine.
struct ModelDownloadPolicy {
    using Inner = ModelDownloadInner;
    using Status = ModelDownloadStatus;
    static constexpr char const* kEvent = kModelDownloadEvent;
    static constexpr char const* kStartRefusedText = kDownloadStateUnreadableText;
    static constexpr char const* kCancelRefusedText = kDownloadCancelFailedText;

    static Status snapshot(Inner const& inner) { return inner.status(); }
    static bool cancellable(Inner const& inner) { return is_running(inner.phase); }
    static void cancelled(Inner& inner);
    static void set_failed(Inner& inner, std::string message);
};

using ModelDownload = BackgroundDownload<ModelDownloadPolicy>;
using SharedDownloadInner = ModelDownload::Shared;

// The installed model's size in bytes, or the user-facing error text.
class ModelDownloadManager {
public:
    // Validates the model directory once. `environment` gives the
    // repository, the revision and the hub endpoint to each download.
    explicit ModelDownloadManager(std::filesystem::path model_dir, platform::EnvironmentLookup environment = {});

    std::filesystem::path const& model_dir() const { return m_model_dir; }
    SharedDownloadInner const& inner() const { return m_download.state(); }

    ModelDownloadStatus status() const;
    ModelDownloadStatus refresh() const;
    Result<ModelDownloadStatus> start(platform::Shell& app) const;
    Result<ModelDownloadStatus> cancel(platform::Shell& app) const;

private:
    std::filesystem::path m_model_dir;
    platform::EnvironmentLookup m_environment;
    ModelDownload m_download;
};

// "zorvane://model-download" with the status, to every window; a failed
// emit is ignored.
void emit_model_download_status(platform::Shell& app, ModelDownloadStatus const& status);

// Called once by the download task with its result; a result of another
// generation than the current one is dropped without an event.
void finish_download(platform::Shell& app, SharedDownloadInner const& inner, std::uint64_t generation, Result<std::uint64_t> result);

// The answer when the download state's lock is poisoned.
ModelDownloadStatus unavailable_status(std::filesystem::path const& model_dir);

}
