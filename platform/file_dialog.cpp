/*
 * Forwards the request to the dialog held in managed state; having none is an error, unlike a
 * cancelled dialog.
 */
#include "platform/file_dialog.h"

#include "platform/shell.h"

namespace platform {

ErrorOr<std::optional<std::filesystem::path>> open_file_dialog(Shell& app, OpenFileRequest const& request)
{
    auto dialog = app.managed_state().get<FileDialog>();
    if (!dialog)
        return std::unexpected(Error::message(kNoFileDialogText));
    return dialog->open_file(request);
}

}
