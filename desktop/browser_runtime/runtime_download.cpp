/*
 * Carries one download task from an empty staging directory to a checked installation, on the
 * calling thread. Each step returns a Result and `TRY` leaves at the first error, so a later step
 * can rely on the earlier ones having succeeded. Intermediate states go out through `report`,
 * while the final version or error text is only returned, for the caller to publish.
 */
#include "desktop/browser_runtime/runtime_download.h"

#include "core/exception_filter.h"
#include "core/sys.h"
#include "desktop/browser_runtime/archive_extraction.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/browser_runtime/runtime_install.h"
#include "desktop/browser_runtime/runtime_transfer.h"
#include "desktop/browser_runtime/version_manifest.h"
#include "desktop/records/result.h"
#include "platform/http_client.h"
#include "platform/shell.h"

#include <fcntl.h>

#include <fmt/format.h>
#include <system_error>

namespace desktop {

namespace {

using Step = Result<void>;

constexpr char const* kArchiveFile = "chromium.zip";
// What a cancelled task answers; nobody reads it.
constexpr char const* kCancelledText = "cancelled";

// Used with `TRY` as a checkpoint: a requested stop ends the calling function there.
Step not_cancelled(std::stop_token const& cancel)
{
    if (cancel.stop_requested())
        return std::unexpected(kCancelledText);
    return {};
}

Step create_directories(std::filesystem::path const& path, std::string_view lead_in)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return std::unexpected(fmt::format("{}{}", lead_in, error.message()));
    return {};
}

Step fresh_staging_directory(std::filesystem::path const& staging)
{
    std::error_code error;
    // `symlink_status` does not follow links, so a dangling link counts as present and is removed
    // itself. A status that cannot be read is not `not_found` either, so the removal is tried and
    // reports the error.
    if (std::filesystem::symlink_status(staging, error).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(staging, error);
        if (error)
            return std::unexpected(fmt::format("无法清理上次的浏览器临时文件：{}", error.message()));
    }
    return create_directories(staging, "无法创建浏览器临时目录：");
}

// Unpacking and moving into place are one step that cannot be stopped
// half-way; one that throws is reported like a task that died.
Step unpack_and_install(RuntimeDownloadTask const& task, std::filesystem::path const& archive, std::filesystem::path const& extracted,
    std::string const& version)
{
    return core::filter_exceptions(
        [&]() -> Step {
            TRY(extract_archive(archive, extracted));
            return install_extracted_runtime(task.root, extracted, task.config.package, version, task.before_replacing_browser);
        },
        [](std::string const& text) -> Step { return std::unexpected(fmt::format("浏览器安装任务意外结束：{}", text)); });
}

}

Result<std::string> download_and_install_runtime(platform::Shell& app, RuntimeDownloadTask const& task)
{
    auto const& root = task.root;
    auto const& cancel = task.cancel;
    auto const staging = root / kRuntimeStagingDirectory;
    auto const archive = staging / kArchiveFile;
    auto const extracted = staging / kExtractedDirectory;
    auto report = [&](StatusChange const& change) { update_status(app, task.inner, task.generation, change); };

    TRY(not_cancelled(cancel));
    TRY(create_directories(root, "无法创建内置浏览器目录："));
    TRY(not_cancelled(cancel));
    // Must come before the staging directory is cleared: a browser that was renamed aside lies
    // inside it, and clearing first would delete the only copy left.
    restore_replaced_runtime(root);
    TRY(fresh_staging_directory(staging));

    auto const client = app.managed_state().get<platform::HttpClient>();
    if (!client)
        return std::unexpected("无法创建浏览器下载连接：no HTTP client is available");

    TRY(not_cancelled(cancel));
    auto const manifest = TRY(fetch_version_manifest(*client, task.config.endpoints, cancel));
    TRY(not_cancelled(cancel));
    auto const* download = find_platform_download(manifest, task.config.package.platform_key);
    if (!download)
        return std::unexpected(fmt::format("官方稳定版没有提供 {} 浏览器包。", task.config.package.platform_key));
    if (!is_trusted_download_url(download->url, task.config.endpoints.trusted_prefix))
        return std::unexpected(kUntrustedDownloadText);
    // Refers into `manifest`, which lives until the function returns; the return value is a copy.
    auto const& version = manifest.channels.Stable.version;
    report(version_known(version));

    // `ArchiveSink` keeps a reference to this object, and the lambdas refer to locals, so it must
    // outlive the `download_archive` call.
    ArchiveProgress const progress {
        .length_known = [&](std::uint64_t length) { report(length_known(length)); },
        .progress = [&](std::uint64_t received, double seconds) { report(progress_made(received, seconds)); },
    };
    auto const received = TRY(download_archive(*client, download->url, archive, task.config.endpoints, cancel, progress));
    TRY(not_cancelled(cancel));
    report(archive_complete(received));

    // Catches a stop requested while the last report went out. `cancel` is not read after this, so
    // unpacking and installing run to their end.
    TRY(not_cancelled(cancel));
    TRY(unpack_and_install(task, archive, extracted, version));
    std::error_code ignored;
    // A failure here does not fail the task: the browser is already in "current", and the next
    // task clears what is left.
    std::filesystem::remove_all(staging, ignored);
    TRY(validate_runtime(root, task.config.package));
    return version;
}

}
