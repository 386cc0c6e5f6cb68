#include "desktop/model_download/model_download_manager.h"

#include "core/utf8.h"
#include "desktop/model_download/download_error.h"
#include "desktop/model_download/download_task.h"
#include "desktop/model_download/model_files.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/records/snapshot_sequence.h"
#include "platform/shell.h"

#include <algorithm>

namespace desktop {

namespace {

std::string path_text(std::filesystem::path const& path)
{
    return core::replace_invalid_utf8(path.string());
}

void set_installed(ModelDownloadInner& inner, std::uint64_t size, char const* message)
{
    inner.phase = ModelDownloadPhase::Ready;
    inner.installed = true;
    inner.downloaded_bytes = size;
    inner.total_bytes = std::max(inner.total_bytes, size);
    inner.bytes_per_second.reset();
    inner.current_file.reset();
    inner.message = message;
}

}

ModelDownloadStatus ModelDownloadInner::status() const
{
    return {
        .phase = phase,
        .installed = installed,
        .supported = supported,
        .downloadedBytes = downloaded_bytes,
        .totalBytes = total_bytes,
        .bytesPerSecond = bytes_per_second,
        .currentFile = current_file,
        .message = message,
        .modelPath = model_path,
        // Under the manager's lock, like every copy of the record.
        .sequence = next_snapshot_sequence(),
    };
}

ModelDownloadManager::ModelDownloadManager(std::filesystem::path model_dir, platform::EnvironmentLookup environment)
    : m_model_dir(std::move(model_dir))
    , m_environment(std::move(environment))
{
    ModelDownloadInner inner { .model_path = path_text(m_model_dir) };
    if (validate_model_directory(m_model_dir)) {
        set_installed(inner, model_directory_size(m_model_dir), kModelInstalledText);
    } else {
        inner.message = kModelNotInstalledText;
    }
    m_inner = std::make_shared<core::Guarded<ModelDownloadInner>>(std::move(inner));
}

ModelDownloadStatus ModelDownloadManager::status() const
{
    auto guard = m_inner->lock();
    if (!guard)
        return unavailable_status(m_model_dir);
    return (*guard)->status();
}

ModelDownloadStatus ModelDownloadManager::refresh() const
{
    bool const valid = validate_model_directory(m_model_dir).has_value();
    auto guard = m_inner->lock();
    if (!guard)
        return unavailable_status(m_model_dir);
    auto& inner = **guard;
    if (is_running(inner.phase))
        return inner.status();
    inner.installed = valid;
    if (valid) {
        set_installed(inner, model_directory_size(m_model_dir), kModelInstalledText);
    } else if (inner.phase == ModelDownloadPhase::Ready) {
        inner.phase = ModelDownloadPhase::NotInstalled;
        inner.downloaded_bytes = 0;
        inner.message = kModelMissingText;
    }
    return inner.status();
}

std::expected<ModelDownloadStatus, std::string> ModelDownloadManager::start(platform::Shell& app) const
{
    std::uint64_t generation = 0;
    std::stop_source task;
    ModelDownloadStatus started;
    {
        auto guard = m_inner->lock();
        if (!guard)
            return std::unexpected(kDownloadStateUnreadableText);
        auto& inner = **guard;
        if (!inner.supported)
            return std::unexpected(kModelUnsupportedText);
        if (validate_model_directory(m_model_dir)) {
            inner.installed = true;
            inner.phase = ModelDownloadPhase::Ready;
            inner.message = kModelInstalledText;
            return inner.status();
        }
        if (is_running(inner.phase))
            return inner.status();
        generation = ++inner.generation;
        inner.phase = ModelDownloadPhase::Downloading;
        inner.installed = false;
        inner.downloaded_bytes = 0;
        inner.total_bytes = kModelTotalBytesFloor;
        inner.bytes_per_second.reset();
        inner.current_file.reset();
        inner.message = kDownloadConnectingText;
        inner.task = task;
        started = inner.status();
    }
    // The first event goes out before the task can send any of its own.
    emit_status(app, started);

    // The download uses the shell all the way through; the task keeps it.
    auto spawned = app.task_runtime().spawn_blocking(
        [shell = app.shared_from_this(), inner = m_inner, model_dir = m_model_dir, generation, context = DownloadTaskContext { .environment = m_environment, .cancel = task.get_token() }] {
            auto result = download_and_install_model(*shell, inner, model_dir, generation, context);
            finish_download(*shell, inner, generation, std::move(result));
        });
    if (!spawned) {
        finish_download(app, m_inner, generation, std::unexpected(format_download_error(spawned.error().text())));
        return status();
    }
    return started;
}

std::expected<ModelDownloadStatus, std::string> ModelDownloadManager::cancel(platform::Shell& app) const
{
    ModelDownloadStatus cancelled;
    {
        auto guard = m_inner->lock();
        if (!guard)
            return std::unexpected(kDownloadCancelFailedText);
        auto& inner = **guard;
        if (!is_running(inner.phase))
            return inner.status();
        auto task = std::exchange(inner.task, std::nullopt);
        ++inner.generation;
        if (task)
            task->request_stop();
        inner.phase = ModelDownloadPhase::Cancelled;
        inner.installed = false;
        inner.bytes_per_second.reset();
        inner.message = kDownloadPausedText;
        cancelled = inner.status();
    }
    emit_status(app, cancelled);
    return cancelled;
}

void emit_status(platform::Shell& app, ModelDownloadStatus const& status)
{
    (void)app.emit(kModelDownloadEvent, status.to_json_value());
}

void finish_download(platform::Shell& app, SharedDownloadInner const& inner, std::uint64_t generation, DownloadResult result)
{
    ModelDownloadStatus finished;
    {
        auto guard = inner->lock();
        if (!guard)
            return;
        auto& state = **guard;
        if (state.generation != generation)
            return;
        state.task.reset();
        if (result) {
            set_installed(state, *result, kModelInstallCompleteText);
        } else {
            state.phase = ModelDownloadPhase::Failed;
            state.installed = false;
            state.bytes_per_second.reset();
            state.current_file.reset();
            state.message = std::move(result).error();
        }
        finished = state.status();
    }
    emit_status(app, finished);
}

ModelDownloadStatus unavailable_status(std::filesystem::path const& model_dir)
{
    return {
        .phase = ModelDownloadPhase::Failed,
        .installed = false,
        .supported = true,
        .downloadedBytes = 0,
        .totalBytes = kModelTotalBytesFloor,
        .message = kDownloadStateUnreadableText,
        .modelPath = path_text(model_dir),
    };
}

}
