// install_extracted_runtime: moves an unpacked browser into place as
// "current" under the runtime root.
//
// The unpacked tree must hold the package's executable. An installed
// browser is never removed before the new one is in place: the old
// "current" is renamed aside (into the staging directory beside
// `extracted`), the new one renamed in, and only then is the old one
// removed; when the second rename fails the old one is renamed back. So a
// failed step leaves the old browser or the new one, never none.
// `before_replacing` runs before an existing "current" is moved (the
// ChatGPT bridge stops the browser it may be running from there).
//
// Blocking; runs on the download task's thread.
#pragma once

#include "desktop/browser_runtime/browser_runtime_config.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace desktop {

inline constexpr char const* kExecutableMissingText = "浏览器压缩包中没有找到预期的可执行文件。";

std::expected<void, std::string> install_extracted_runtime(std::filesystem::path const& root, std::filesystem::path const& extracted,
    BrowserPackage const& package, std::function<void()> const& before_replacing = {});

}
