#include "desktop/browser_runtime/runtime_install.h"

#include "core/sys.h"
#include "desktop/browser_runtime/managed_browser_path.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "desktop/records/result.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <system_error>

namespace desktop {

namespace {

constexpr char const* kReplacedRuntimeName = "replaced-current";

bool exists_without_following(std::filesystem::path const& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// The new browser's executable, before the old browser is touched: a
// browser that cannot start must not take the place of one that can.
Result<void> check_unpacked_executable(std::filesystem::path const& executable)
{
    auto const metadata = core::sys::stat(executable.string());
    if (!metadata || !S_ISREG(metadata->st_mode))
        return std::unexpected(kExecutableMissingText);
    if (metadata->st_size <= 0)
        return std::unexpected(kRuntimeIncompleteText);
    if (!core::sys::access(executable.string(), X_OK))
        return std::unexpected(kExecutableMissingText);
    return {};
}

// The new version, whole on the device before the old browser is touched,
// so that it can follow the new browser with one rename.
Result<void, core::Error> write_staged_version(std::filesystem::path const& staged, std::string const& version)
{
    auto file = TRY(core::sys::open(staged.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    TRY(core::sys::write_all(file.get(), version + "\n"));
    TRY(core::sys::fsync(file.get()));
    return file.close();
}

// The rename and the flush of the root, which makes the renames of
// "current" durable with it.
Result<void, core::Error> publish_staged_version(std::filesystem::path const& staged, std::filesystem::path const& root)
{
    TRY(core::sys::rename(staged.string(), (root / kVersionFileName).string()));
    auto directory = TRY(core::sys::open(root.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return core::sys::fsync(directory.get());
}

}

void restore_replaced_runtime(std::filesystem::path const& root)
{
    auto const staging = root / kRuntimeStagingDirectory;
    auto const aside = staging / kReplacedRuntimeName;
    auto const staged_version = staging / kVersionFileName;
    auto const current = root / kCurrentRuntimeDirectory;
    if (exists_without_following(aside) && !exists_without_following(current)) {
        // No replacement: never over a "current" that appeared meanwhile.
        (void)core::sys::rename_noreplace(aside.string(), current.string());
        return;
    }
    // The unpacked tree has become "current" but its version was not
    // renamed after it: the version follows now.
    if (exists_without_following(staged_version) && !exists_without_following(staging / kExtractedDirectory) && exists_without_following(current))
        (void)publish_staged_version(staged_version, root);
}

Result<void> install_extracted_runtime(std::filesystem::path const& root, std::filesystem::path const& extracted, BrowserPackage const& package,
    std::string const& version, std::function<void()> const& before_replacing)
{
    if (!package.supported)
        return std::unexpected(kNoBrowserPathText);
    if (auto usable = check_unpacked_executable(extracted / package.executable); !usable)
        return usable;

    auto const staged_version = extracted.parent_path() / kVersionFileName;
    std::error_code ignored;
    std::filesystem::remove(staged_version, ignored);
    if (auto written = write_staged_version(staged_version, version); !written)
        return std::unexpected(fmt::format("无法记录内置浏览器版本，旧的浏览器保持不变：{}", core::sys::os_error_text(written.error())));

    auto const current = root / kCurrentRuntimeDirectory;
    auto const aside = extracted.parent_path() / kReplacedRuntimeName;
    bool const replacing = exists_without_following(current);
    if (replacing) {
        if (before_replacing)
            before_replacing();
        std::error_code error;
        std::filesystem::remove_all(aside, error);
        if (error)
            return std::unexpected(fmt::format("无法替换旧的内置浏览器：{}", error.message()));
        if (auto moved = core::sys::rename(current.string(), aside.string()); !moved)
            return std::unexpected(fmt::format("无法替换旧的内置浏览器：{}", core::sys::os_error_text(moved.error())));
    }

    if (auto moved = core::sys::rename(extracted.string(), current.string()); !moved) {
        if (replacing)
            (void)core::sys::rename(aside.string(), current.string());
        return std::unexpected(fmt::format("内置 Chromium 已解压，但安装失败：{}", core::sys::os_error_text(moved.error())));
    }
    auto published = publish_staged_version(staged_version, root);
    if (replacing)
        std::filesystem::remove_all(aside, ignored);
    if (!published)
        return std::unexpected(fmt::format("浏览器已安装，但无法记录版本：{}", core::sys::os_error_text(published.error())));
    return {};
}

}
