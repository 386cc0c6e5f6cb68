// What is installed under the runtime root, and how the status words it.
//
// `validate_runtime` looks only at the managed executable: it must be a
// regular file (symbolic links followed) with a size above zero; nothing
// else (no executable bit, no signature, no version). The texts are the
// user-facing ones. These read the file system and nothing else; any
// thread.
#pragma once

#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

inline constexpr char const* kNoBrowserPathText = "当前系统架构没有可用的浏览器路径。";
inline constexpr char const* kRuntimeNotInstalledText = "尚未安装 Zorvane 内置 Chromium。";
inline constexpr char const* kRuntimeIncompleteText = "内置 Chromium 文件不完整。";
inline constexpr char const* kRuntimeReadyText = "Zorvane 内置 Chrome for Testing 已就绪，将优先使用。";
inline constexpr char const* kNoPackageText = "当前系统架构暂时没有可用的内置 Chromium 包。";
inline constexpr char const* kSystemBrowserUsableText = "当前可以使用系统浏览器；也可下载 Zorvane 专用 Chromium。";
inline constexpr char const* kDownloadNeededText = "需要先下载 Zorvane 专用 Chromium，才能使用 ChatGPT 对话整理。";
inline constexpr char const* kVersionFileName = "version.txt";

Result<void> validate_runtime(std::filesystem::path const& root, BrowserPackage const& package = BrowserPackage::this_platform());

// The trimmed first content of "version.txt"; none when it is missing,
// unreadable, not UTF-8 or blank.
std::optional<std::string> read_installed_version(std::filesystem::path const& root);

// The managed browser's name when installed, else the system browser's
// file name (bytes that are not UTF-8 replaced), else none.
std::optional<std::string> selected_browser_label(bool installed, std::optional<std::filesystem::path> const& system_browser);

std::string initial_message(bool installed, bool supported, bool system_browser_available);

}
