#include "desktop/model_download/download_task.h"

#include "core/sys.h"
#include "core/utf8.h"
#include "desktop/model_download/download_error.h"
#include "desktop/model_download/download_progress_reporter.h"
#include "desktop/model_download/model_files.h"
#include "desktop/model_download/model_install.h"
#include "desktop/model_download/model_source.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/records/result.h"
#include "platform/http_client.h"
#include "platform/model_hub.h"
#include "platform/shell.h"

#include <fmt/format.h>
#include <mutex>
#include <system_error>

namespace desktop {

namespace {

constexpr unsigned kParallelTransfers = 4;

// Two tasks writing the same partial files would interleave their bytes;
// a cancelled task lets go of this as soon as its transfers have stopped.
std::mutex& staging_directory_mutex()
{
    static std::mutex mutex;
    return mutex;
}

Result<void> create_directories(std::filesystem::path const& path, char const* lead_in)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return std::unexpected(fmt::format("{}{}", lead_in, error.message()));
    return {};
}

std::vector<std::string> allow_list()
{
    return { kModelFiles.begin(), kModelFiles.end() };
}

// The files go where the staging path itself is, never where a link there
// leads: the link, not what it leads to, would be renamed into place.
Result<void> refuse_staging_link(std::filesystem::path const& staging)
{
    if (auto entry = core::sys::lstat(staging.string()); entry && S_ISLNK(entry->st_mode))
        return std::unexpected(fmt::format("临时下载目录 {} 是符号链接。请先移走该链接后重试。", core::replace_invalid_utf8(staging.string())));
    return {};
}

}

Result<std::uint64_t> download_and_install_model(platform::Shell& app, SharedDownloadInner const& inner, std::filesystem::path const& model_dir,
    std::uint64_t generation, DownloadTaskContext const& context)
{
    std::lock_guard staging_lock(staging_directory_mutex());

    auto const model = model_dir.has_filename() ? model_dir : model_dir.parent_path();
    auto const parent = model.parent_path();
    if (!model.has_relative_path() || parent.empty())
        return std::unexpected(kInvalidModelDirectoryText);
    TRY(create_directories(parent, "无法创建模型目录："));
    auto const staging = parent / kStagingDirectoryName;

    // What is at both paths is settled before anything is fetched, so a
    // path that cannot be used fails now and not after gigabytes.
    TRY(refuse_staging_link(staging));
    if (validate_model_directory(staging)) {
        TRY(install_staged_model(staging, model));
        return model_directory_size(model);
    }
    TRY(refuse_present_model_entry(model));
    TRY(create_directories(staging, "无法创建临时下载目录："));

    auto const source = TRY(model_source(context.environment));
    auto hub = platform::ModelHubClient::create(app.managed_state().get<platform::HttpClient>(), platform::HubClientSettings::from_environment(context.environment));
    if (!hub)
        return std::unexpected(format_download_error(hub.error().text()));

    DownloadProgressReporter reporter(app, inner, generation);
    auto downloaded = hub->snapshot_download({
        .owner = source.owner,
        .name = source.name,
        .revision = source.revision,
        .files = allow_list(),
        .local_dir = staging,
        .max_workers = kParallelTransfers,
        .progress = &reporter,
        .cancel = context.cancel,
    });
    if (!downloaded) {
        // The user's sentence names the kind of failure only; which limit
        // or answer it was goes to the diagnostic output.
        if (downloaded.error().kind != platform::HubFailure::Cancelled)
            fmt::print(stderr, "zorvane: the model download failed: {}\n", downloaded.error().text);
        return std::unexpected(format_download_error(downloaded.error().text));
    }

    TRY(validate_model_directory(staging));
    TRY(install_staged_model(staging, model));
    return model_directory_size(model);
}

}
