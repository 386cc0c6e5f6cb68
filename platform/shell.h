// Shell: the application shell as the application sees it.
//
// Windows found by label, events to the pages, the main thread, the task
// runtime, the application's directories, the screen, the managed state,
// and quitting. Unless a method says otherwise any thread may call it.
// `window()` may be called from any thread, but the Window's own
// operations belong to the main thread. Events are delivered on the main
// thread, in the order they were emitted, to the pages that listen for them.
//
// A shell is owned by a shared_ptr, so work that may outlive the call that
// started it (a detached thread, a task of the runtime) holds it by a handle
// whose lifetime is explicit, never by reference: a `SharedShell`
// (`shared_from_this()`) keeps it for as long as the work needs it, a
// `WeakShell` (`weak_from_this()`) lets it go and finds it gone. Code that
// runs inside a call the shell made, or on a thread of something the shell
// owns and joins (its services), may keep using the reference.
#pragma once

#include "core/error.h"
#include "platform/app_paths.h"
#include "platform/main_thread.h"
#include "platform/shell_page_json.h"
#include "platform/shell_managed_state.h"
#include "platform/shell_screen.h"
#include "platform/task_runtime.h"
#include "platform/window.h"

#include <memory>
#include <string_view>

namespace platform {

using core::Error;
using core::ErrorOr;

class Shell : public std::enable_shared_from_this<Shell> {
public:
    virtual ~Shell() = default;

    virtual MainThread& main_thread() = 0;
    virtual TaskRuntime& task_runtime() = 0;
    virtual AppPaths const& paths() const = 0;
    // Main thread only, like the Screen's own calls.
    virtual Screen& screen() = 0;
    virtual ManagedState& managed_state() = 0;

    // Null when no window has that label. The pointer stays valid for the
    // life of the shell.
    virtual Window* window(std::string_view label) = 0;

    // To every window, or to the window with that label (an error when
    // there is none). The payload is written as compact JSON with its
    // members in the order they were built; invalid UTF-8 inside it is
    // replaced, never thrown.
    virtual ErrorOr<void> emit(std::string_view event, PageJson const& payload) = 0;
    virtual ErrorOr<void> emit_to(std::string_view label, std::string_view event, PageJson const& payload) = 0;

    // Ends the event loop; `run()` then returns the status.
    virtual void quit(int exit_status) = 0;
};

using SharedShell = std::shared_ptr<Shell>;
using WeakShell = std::weak_ptr<Shell>;

}
