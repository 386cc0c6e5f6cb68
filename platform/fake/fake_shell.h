// FakeShell: a Shell for headless tests of the application logic.
//
// Windows are added by the test; emitted events are recorded (with their
// target) instead of delivered; `quit` is recorded. The main thread, task
// runtime and screen are the fakes beside this file. Any thread may call
// what shell.h allows; the recorders are synchronised. The test owns the
// fake: its shell handles do not keep it alive, but its end waits for the
// handles taken before it (see `m_self`).
#pragma once

#include "platform/fake/fake_shell_main_thread.h"
#include "platform/fake/fake_shell_screen.h"
#include "platform/fake/fake_shell_task_runtime.h"
#include "platform/fake/fake_window.h"
#include "platform/shell.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct EmittedEvent {
    std::optional<std::string> target; // none: to all windows
    std::string event;
    PageJson payload; // as built: members in their order
};

struct FakeShellOptions {
    MainThreadIs main_thread { MainThreadIs::Constructor };
    FakeTaskMode tasks { FakeTaskMode::Threads };
    // Unset: every directory is an error; a test that needs one gives a
    // scratch directory here.
    std::optional<AppPaths> paths;
};

class FakeShell final : public Shell {
public:
    explicit FakeShell(FakeShellOptions options = {});
    FakeShell(FakeShell const&) = delete;
    FakeShell& operator=(FakeShell const&) = delete;
    ~FakeShell() override;

    FakeMainThread& main_thread() override { return m_main_thread; }
    FakeTaskRuntime& task_runtime() override { return m_tasks; }
    AppPaths const& paths() const override { return m_paths; }
    FakeScreen& screen() override { return m_screen; }
    ManagedState& managed_state() override { return m_managed_state; }
    Window* window(std::string_view label) override;
    ErrorOr<void> emit(std::string_view event, PageJson const& payload) override;
    ErrorOr<void> emit_to(std::string_view label, std::string_view event, PageJson const& payload) override;
    void quit(int exit_status) override;

    FakeWindow& add_window_for_testing(std::string label);
    FakeWindow* fake_window(std::string_view label);
    std::vector<EmittedEvent> emitted_events() const;
    std::vector<EmittedEvent> events_named(std::string_view event) const;
    void clear_events();
    void fail_emits_for_testing(bool fail);
    std::optional<int> quit_status() const;

private:
    FakeMainThread m_main_thread;
    FakeTaskRuntime m_tasks;
    AppPaths m_paths;
    FakeScreen m_screen;
    ManagedState m_managed_state;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> m_windows;
    std::vector<EmittedEvent> m_events;
    bool m_fail_emits { false };
    std::optional<int> m_quit_status;
    // The test owns the fake, mostly on its stack: the handles taken from it
    // (shell.h) do not keep it alive, and a weak one finds it gone once the
    // fake's end has begun and no other handle is held. A detached thread
    // the test cannot join (the cancel of a dictation) may have taken a
    // handle just before: the end waits until the last handle is let go
    // (the deleter, run by whoever lets it go last, says so), so that
    // thread still meets a whole shell.
    std::mutex m_handles_mutex;
    std::condition_variable m_handles_released;
    bool m_last_handle_gone { false };
    std::shared_ptr<FakeShell> m_self;
};

}
