// FakeFileDialog: a FileDialog for headless tests.
//
// Answers from a queue of prepared answers (a path, nothing for a
// cancelled dialog, or an error) and records every request. Like the real
// dialog it refuses to be called on the main thread of the MainThread it
// was given. With no prepared answer it answers nothing, as a cancel.
// Any thread.
#pragma once

#include "platform/file_dialog.h"
#include "platform/main_thread.h"

#include <deque>
#include <mutex>

namespace platform {

class FakeFileDialog final : public FileDialog {
public:
    explicit FakeFileDialog(MainThread const& main_thread);

    ErrorOr<std::optional<std::filesystem::path>> open_file(OpenFileRequest const& request) override;

    void answer_for_testing(ErrorOr<std::optional<std::filesystem::path>> answer);
    std::vector<OpenFileRequest> requests() const;

private:
    MainThread const& m_main_thread;
    mutable std::mutex m_mutex;
    std::deque<ErrorOr<std::optional<std::filesystem::path>>> m_answers;
    std::vector<OpenFileRequest> m_requests;
};

}
