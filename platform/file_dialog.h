// FileDialog: the native open-file dialog.
//
// `open_file` shows a modal dialog with a title and named extension
// filters and answers the chosen path, or nothing when the user cancels.
// The dialog itself runs on the main thread; callers on any OTHER thread
// wait for the answer while the GTK loop keeps running (calling it on the
// main thread is an error, since the main thread never waits). Extensions
// are given without the dot and match in lower and in upper case.
#pragma once

#include "core/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Shell;

using core::Error;
using core::ErrorOr;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenFileRequest {
    std::string title;
    std::vector<FileFilter> filters;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;

    virtual ErrorOr<std::optional<std::filesystem::path>> open_file(OpenFileRequest const& request) = 0;
};

// The dialog registered in the shell's managed state shows `request`; with
// none registered (no display) the answer is kNoFileDialogText.
inline constexpr char const* kNoFileDialogText = "没有可用的文件选择窗口";
ErrorOr<std::optional<std::filesystem::path>> open_file_dialog(Shell& app, OpenFileRequest const& request);

}
