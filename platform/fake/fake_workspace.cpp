/*
 * Keeps a list of running applications and the pid of the front one, and looks that pid up anew at
 * each query. The pid is the only key: other fields are stored and returned but never compared.
 * Activation needs a running pid and moves it to the front unless refusals are on.
 */
#include "platform/fake/fake_workspace.h"

#include <algorithm>

namespace platform {

std::optional<RunningApplication> FakeWorkspace::frontmost_application()
{
    std::lock_guard lock(m_mutex);
    if (!m_frontmost)
        return std::nullopt;
    auto found = std::ranges::find_if(m_running, [&](RunningApplication const& app) { return app.pid == *m_frontmost; });
    // The front pid may name an application that is not running, which counts as no front
    // application. Pids of zero or below are never answered.
    if (found == m_running.end() || found->pid <= 0)
        return std::nullopt;
    return *found;
}

std::optional<RunningApplication> FakeWorkspace::running_application(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    auto found = std::ranges::find_if(m_running, [&](RunningApplication const& app) { return app.pid == pid; });
    if (pid <= 0 || found == m_running.end())
        return std::nullopt;
    return *found;
}

Activation FakeWorkspace::activate(RunningApplication const& application)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the decision, so refused activations are listed too.
    m_activations.push_back(application);
    bool running = std::ranges::any_of(m_running, [&](RunningApplication const& app) { return app.pid == application.pid; });
    if (m_refusing || !running)
        return Activation::Refused;
    m_frontmost = application.pid;
    return Activation::Accepted;
}

void FakeWorkspace::launch_for_testing(RunningApplication application)
{
    std::lock_guard lock(m_mutex);
    // Removing the old entry first keeps one entry per pid, so a lookup cannot find an outdated
    // one.
    std::erase_if(m_running, [&](RunningApplication const& app) { return app.pid == application.pid; });
    m_running.push_back(application);
}

void FakeWorkspace::quit_for_testing(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_running, [&](RunningApplication const& app) { return app.pid == pid; });
    // No other application moves up: after the front one quits, there is none until a test or an
    // activation names it. An empty optional never equals a pid.
    if (m_frontmost == pid)
        m_frontmost.reset();
}

void FakeWorkspace::set_frontmost_for_testing(std::optional<std::int32_t> pid)
{
    std::lock_guard lock(m_mutex);
    // Not checked against the running list, so the pid may be set before its launch.
    m_frontmost = pid;
}

void FakeWorkspace::refuse_activations_for_testing()
{
    std::lock_guard lock(m_mutex);
    m_refusing = true;
}

std::vector<RunningApplication> FakeWorkspace::activations_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_activations;
}

}
