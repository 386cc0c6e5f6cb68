/*
 * Keeps the model's download state and moves it between its phases. Construction derives the first
 * state from the disk, and a start either answers with the current state or resets it and hands a
 * job to the background machine. That job downloads and installs, then reports through
 * finish_download, which writes the result into the same shared state the progress reporter has
 * been updating. The generation given to the job travels through both, tying their changes to the
 * start that caused them.
 */
#include "desktop/model_download/model_download_manager.h"

#include "core/utf8.h"
#include "desktop/model_download/download_error.h"
#include "desktop/model_download/download_task.h"
#include "desktop/model_download/model_files.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/records/path_text.h"
#include "desktop/records/result.h"
#include "desktop/records/snapshot_sequence.h"
#include "platform/shell.h"

#include <algorithm>

namespace desktop {

namespace {

// Shared by the first state, a refresh and a finished download. The total is raised to the
// installed size if needed, so it is never below the downloaded count here.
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

ModelDownloadInner initial_state(std::filesystem::path const& model_dir)
{
    ModelDownloadInner inner { .model_path = path_text(model_dir) };
    if (validate_model_directory(model_dir)) {
        set_installed(inner, model_directory_size(model_dir), kModelInstalledText);
    } else {
        // Phase and counts keep their defaults: not installed, 0 bytes, and the floor as total.
        inner.message = kModelNotInstalledText;
    }
    return inner;
}

}

// Each call takes a new ordering mark, so the receiver can tell the later of two snapshots; call
// it once for each snapshot handed out.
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

void ModelDownloadPolicy::cancelled(Inner& inner)
{
    // The byte counts and the current file stay as they were, so a paused download still shows how
    // far it got.
    inner.phase = ModelDownloadPhase::Cancelled;
    inner.installed = false;
    inner.bytes_per_second.reset();
    inner.message = kDownloadPausedText;
}

void ModelDownloadPolicy::set_failed(Inner& inner, std::string message)
{
    inner.phase = ModelDownloadPhase::Failed;
    inner.installed = false;
    inner.bytes_per_second.reset();
    // Unlike a cancel, a failure also clears the current file; the byte counts stay.
    inner.current_file.reset();
    inner.message = std::move(message);
}

// m_model_dir is declared before m_download, so both arguments of m_download read the member,
// which already holds the path; the parameter has been moved from by then.
ModelDownloadManager::ModelDownloadManager(std::filesystem::path model_dir, platform::EnvironmentLookup environment)
    : m_model_dir(std::move(model_dir))
    , m_environment(std::move(environment))
    , m_download(initial_state(m_model_dir), unavailable_status(m_model_dir))
{
}

ModelDownloadStatus ModelDownloadManager::status() const
{
    return m_download.status();
}

ModelDownloadStatus ModelDownloadManager::refresh() const
{
    bool const valid = validate_model_directory(m_model_dir).has_value();
    return m_download.edit([&](ModelDownloadInner& inner) {
        // A running download owns the state, so the result of the disk check is dropped.
        if (is_running(inner.phase))
            return;
        inner.installed = valid;
        if (valid) {
            // The directory size is read only for a valid model, and with the state still locked.
            set_installed(inner, model_directory_size(m_model_dir), kModelInstalledText);
        } else if (inner.phase == ModelDownloadPhase::Ready) {
            inner.phase = ModelDownloadPhase::NotInstalled;
            inner.downloaded_bytes = 0;
            inner.message = kModelMissingText;
        }
    });
}

Result<ModelDownloadStatus> ModelDownloadManager::start(platform::Shell& app) const
{
    auto check = [&](ModelDownloadInner& inner) -> Result<StartChoice> {
        if (!inner.supported)
            return std::unexpected(kModelUnsupportedText);
        // A complete model on disk is answered at once, whatever phase an earlier attempt left
        // behind, so nothing is downloaded again.
        if (validate_model_directory(m_model_dir)) {
            inner.installed = true;
            inner.phase = ModelDownloadPhase::Ready;
            inner.message = kModelInstalledText;
            return StartChoice::Answer;
        }
        // A second start during a download gets the current status and begins no second task.
        if (is_running(inner.phase))
            return StartChoice::Answer;
        inner.phase = ModelDownloadPhase::Downloading;
        inner.installed = false;
        // Must go back to zero, because the reporter only raises this count: after a cancel at 800
        // bytes, a new run would otherwise show 800 until it passed that point.
        inner.downloaded_bytes = 0;
        inner.total_bytes = kModelTotalBytesFloor;
        // The reporter computes a first rate only when none is set, so an old one would hide the
        // new run's.
        inner.bytes_per_second.reset();
        inner.current_file.reset();
        inner.message = kDownloadConnectingText;
        return StartChoice::Begin;
    };
    // The download uses the shell all the way through; the task keeps it.
    auto job = [&](std::uint64_t generation, std::stop_token cancel) -> platform::Task {
        // The job runs on another thread after this call has returned, so it captures its own
        // copies of the path and the environment and shares the state, and does not capture the
        // manager itself.
        return [shell = app.shared_from_this(), inner = m_download.state(), model_dir = m_model_dir, generation,
                   context = DownloadTaskContext { .environment = m_environment, .cancel = std::move(cancel) }] {
            auto result = download_and_install_model(*shell, inner, model_dir, generation, context);
            // Reached for success and failure alike, so a returned error also ends the running
            // phase.
            finish_download(*shell, inner, generation, std::move(result));
        };
    };
    return m_download.start(app, check, job, [](std::string_view reason) { return format_download_error(reason); });
}

Result<ModelDownloadStatus> ModelDownloadManager::cancel(platform::Shell& app) const
{
    return m_download.cancel(app);
}

void emit_model_download_status(platform::Shell& app, ModelDownloadStatus const& status)
{
    ModelDownload::emit(app, status);
}

void finish_download(platform::Shell& app, SharedDownloadInner const& inner, std::uint64_t generation, Result<std::uint64_t> result)
{
    // A cancelled download comes back here as an error too; the cancel has already begun a new
    // generation, so that error does not replace the paused message.
    ModelDownload::finish(app, inner, generation, [&](ModelDownloadInner& state) {
        if (result)
            set_installed(state, *result, kModelInstallCompleteText);
        else
            ModelDownloadPolicy::set_failed(state, std::move(result).error());
    });
}

// Built from the path alone, without reading the state, so the constructor can prepare it before
// it is needed.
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
