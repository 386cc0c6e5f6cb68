// install_extracted_runtime: moves an unpacked browser into place as
// "current" under the runtime root, with its "version.txt".
//
// The unpacked tree must hold the package's executable as a regular file
// that is not empty and that this user may run; it is checked before
// anything installed is touched. Then the version is written whole and
// flushed to "version.txt" in the staging directory beside `extracted`.
// An installed browser is never removed before the new one is in place:
// the old "current" is renamed aside (to "replaced-current" in the
// staging directory), the new one renamed in, the staged version renamed
// over the root's "version.txt", the root flushed, and only then is the
// old browser removed; when the second rename fails the old one is
// renamed back. So a failed step leaves the old browser or the new one,
// never none, and "version.txt" is never cut or empty. A process that dies
// between the two renames leaves the old browser aside, and one that dies
// after them leaves the staged version; `restore_replaced_runtime` finds
// either.
// `before_replacing` runs before an existing "current" is moved (the
// ChatGPT bridge stops the browser it may be running from there).
//
// Blocking; runs on the download task's thread.
#pragma once

#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace desktop {

// Below the runtime root: where a download stages its files, and where in
// it the archive is unpacked.
inline constexpr char const* kRuntimeStagingDirectory = ".download";
inline constexpr char const* kExtractedDirectory = "extracted";
inline constexpr char const* kExecutableMissingText = "浏览器压缩包中没有找到预期的可执行文件。";

// Puts a browser that was renamed aside back as "current" when there is no
// "current" (the process ended between the two renames); or, when the
// unpacked tree has become "current" (no "extracted" is left) and a staged
// version is still there, renames that version over "version.txt" (the
// process ended before it did). Called before the staging directory is
// read or cleared: at start-up and by every task. Best effort: a failure
// leaves things as they were for the next try.
void restore_replaced_runtime(std::filesystem::path const& root);

Result<void> install_extracted_runtime(std::filesystem::path const& root, std::filesystem::path const& extracted, BrowserPackage const& package,
    std::string const& version, std::function<void()> const& before_replacing = {});

}
