/*
 * Inspects the runtime root on disk and picks the wording for what it finds; in both wording
 * functions an installed browser outranks a system one.
 */
#include "desktop/browser_runtime/runtime_check.h"

#include "core/read_file.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/utf8.h"
#include "desktop/browser_runtime/browser_runtime_status.h"
#include "desktop/browser_runtime/managed_browser_path.h"
#include "desktop/records/path_text.h"
#include "desktop/records/result.h"

namespace desktop {

Result<void> validate_runtime(std::filesystem::path const& root, BrowserPackage const& package)
{
    if (!package.supported)
        return std::unexpected(kNoBrowserPathText);
    // Any failure of `stat`, a denied permission as well as a missing file, is reported as "not
    // installed".
    auto const metadata = core::sys::stat(managed_browser_executable(root, package.executable).string());
    if (!metadata)
        return std::unexpected(kRuntimeNotInstalledText);
    if (!S_ISREG(metadata->st_mode) || metadata->st_size <= 0)
        return std::unexpected(kRuntimeIncompleteText);
    return {};
}

std::optional<std::string> read_installed_version(std::filesystem::path const& root)
{
    auto const text = core::read_text_file((root / kVersionFileName).string());
    if (!text)
        return std::nullopt;
    auto const trimmed = core::trim(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> selected_browser_label(bool installed, std::optional<std::filesystem::path> const& system_browser)
{
    if (installed)
        return kManagedBrowserLabel;
    // A path that ends in a slash has no file name and yields no label, as if no system browser
    // had been found.
    if (system_browser && system_browser->has_filename())
        return core::replace_invalid_utf8(system_browser->filename().string());
    return std::nullopt;
}

std::string initial_message(bool installed, bool supported, bool system_browser_available)
{
    if (installed)
        return kRuntimeReadyText;
    // Tested before the system browser: not installed, not supported, but with a system browser
    // present still gives `kNoPackageText`.
    if (!supported)
        return kNoPackageText;
    if (system_browser_available)
        return kSystemBrowserUsableText;
    return kDownloadNeededText;
}

}
