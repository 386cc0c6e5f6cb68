// FakeWorkspace: a set of running applications in memory, for tests of the
// code that remembers and restores the frontmost application.
//
// The test says which applications run and which is in front, and whether
// activations are accepted; an accepted activation brings that application
// to the front, as the window manager would. Every activation is recorded.
// Any thread.
#pragma once

#include "platform/workspace.h"

#include <mutex>
#include <vector>

namespace platform {

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmost_application() override;
    std::optional<RunningApplication> running_application(std::int32_t pid) override;
    Activation activate(RunningApplication const& application) override;

    // Adds (or replaces, by pid) a running application.
    void launch_for_testing(RunningApplication application);
    void quit_for_testing(std::int32_t pid);
    void set_frontmost_for_testing(std::optional<std::int32_t> pid);
    void refuse_activations_for_testing();

    std::vector<RunningApplication> activations_for_testing() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RunningApplication> m_running;
    std::optional<std::int32_t> m_frontmost;
    bool m_refusing { false };
    std::vector<RunningApplication> m_activations;
};

}
