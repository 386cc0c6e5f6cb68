// X11Workspace: the frontmost application and its activation through the
// window manager's EWMH hints.
//
// The frontmost application is the window in the root's
// `_NET_ACTIVE_WINDOW` with the process id in its `_NET_WM_PID`; an
// application is looked up among the managed windows (`_NET_CLIENT_LIST`,
// or the root's mapped children when no window manager keeps that list)
// by its topmost window that takes the input focus, so a window that never
// does (the overlay) does not stand for the application it belongs to;
// activation asks the window manager with a `_NET_ACTIVE_WINDOW` client
// message, and is refused when no window manager announces that it serves
// one. Any thread: calls take turns on one connection of the workspace's
// own.
#pragma once

#include "core/error.h"
#include "platform/linux/x11_display.h"
#include "platform/workspace.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class X11Workspace final : public Workspace {
public:
    [[nodiscard]] static core::ErrorOr<std::unique_ptr<X11Workspace>> open(std::string const& display_name = {});

    std::optional<RunningApplication> frontmost_application() override;
    std::optional<RunningApplication> running_application(std::int32_t pid) override;
    Activation activate(RunningApplication const& application) override;

private:
    explicit X11Workspace(X11Display display);

    // All run with m_mutex held.
    std::vector<unsigned long> read_list(Window window, Atom property, Atom type);
    std::optional<std::int32_t> pid_of(Window window);
    // False only when the window's WM_HINTS refuse the input focus.
    bool takes_focus(Window window);
    std::vector<Window> candidate_windows();
    std::optional<RunningApplication> find_application(std::int32_t pid);

    std::mutex m_mutex;
    X11Display m_display;
    Window m_root;
    Atom m_net_active_window;
    Atom m_net_wm_pid;
    Atom m_net_client_list;
    Atom m_net_client_list_stacking;
    Atom m_net_supported;
};

}
