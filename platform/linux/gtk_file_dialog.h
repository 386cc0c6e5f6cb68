// GtkFileDialog: the FileDialog of the GTK shell.
//
// `open_file` may be called from any thread except the main thread: it
// posts the dialog to the main thread and waits for the answer there, while
// the GTK loop goes on (the dialog is modal to its parent window but runs no
// loop of its own). When the shell closes before the user answers, the
// waiting caller gets an error. The parent is the shell's window "main"
// while it exists.
#pragma once

#include "platform/file_dialog.h"
#include "platform/linux/gtk_shell.h"

namespace platform {

class GtkFileDialog final : public FileDialog {
public:
    explicit GtkFileDialog(GtkShell& shell);

    ErrorOr<std::optional<std::filesystem::path>> open_file(OpenFileRequest const& request) override;

private:
    GtkShell& m_shell;
};

// The glob patterns a filter's extensions give: "*.wav" and "*.WAV" for
// "wav". Pure function, any thread.
std::vector<std::string> file_filter_patterns(FileFilter const& filter);

}
