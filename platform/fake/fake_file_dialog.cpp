/*
 * Plays back answers the test queued beforehand, first in, first out, and logs the requests; it
 * does not wait for an answer.
 */
#include "platform/fake/fake_file_dialog.h"

namespace platform {

FakeFileDialog::FakeFileDialog(MainThread const& main_thread)
    : m_main_thread(main_thread)
{
}

ErrorOr<std::optional<std::filesystem::path>> FakeFileDialog::open_file(OpenFileRequest const& request)
{
    // Refused before the log and the queue are touched, so a call on the main thread leaves no
    // request and uses up no answer.
    if (m_main_thread.is_main_thread())
        return std::unexpected(Error::message("the file dialog cannot wait for an answer on the main thread"));
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // With no answer queued, the result is a success holding no path, not an error.
    if (m_answers.empty())
        return std::optional<std::filesystem::path> {};
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

void FakeFileDialog::answer_for_testing(ErrorOr<std::optional<std::filesystem::path>> answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::vector<OpenFileRequest> FakeFileDialog::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

}
