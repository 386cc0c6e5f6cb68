/*
 * Records each call and returns the same preset output whatever the program or arguments; the
 * output is copied, not used up, so it serves repeated calls.
 */
#include "platform/fake/fake_command_runner.h"

namespace platform {

std::optional<std::string> FakeCommandRunner::output_of(std::string_view program, std::vector<std::string> const& arguments)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ std::string(program), arguments });
    return m_output;
}

void FakeCommandRunner::set_output_for_testing(std::optional<std::string> output)
{
    std::lock_guard lock(m_mutex);
    m_output = std::move(output);
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::calls_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

}
