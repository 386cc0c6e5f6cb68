// install_extracted_runtime: moves an unpacked browser into place as
// "current" under the runtime root.
//
// The unpacked tree must hold the package's executable as a regular file
// that is not empty and that this user may run; it is checked before
// anything installed is touched. An installed browser is never removed
// before the new one is in place: the old "current" is renamed aside (to
// "replaced-current" in the staging directory beside `extracted`), the
// new one renamed in, and only then is the old one removed; when the
// second rename fails the old one is renamed back. So a failed step leaves
// the old browser or the new one, never none, and a process that dies
// between the two renames leaves the old one aside, where
// `restore_replaced_runtime` finds it.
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

// Below the runtime root: where a download stages its files.
inline constexpr char const* kRuntimeStagingDirectory = ".download";
inline constexpr char const* kExecutableMissingText = "浏览器压缩包中没有找到预期的可执行文件。";

// Puts a browser that was renamed aside back as "current" when there is no
// "current" (the process ended between the two renames). Called before the
// staging directory is read or cleared: at start-up and by every task.
// Best effort: a failure leaves things as they were for the next try.
void restore_replaced_runtime(std::filesystem::path const& root);

Result<void> install_extracted_runtime(std::filesystem::path const& root, std::filesystem::path const& extracted,
    BrowserPackage const& package, std::function<void()> const& before_replacing = {});

}
