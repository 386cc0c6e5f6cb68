#include "platform/linux/x11_workspace.h"

#include "platform/linux/x11_error_trap.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

}

core::ErrorOr<std::unique_ptr<X11Workspace>> X11Workspace::open(std::string const& display_name)
{
    auto display = TRY(open_x11_display(display_name));
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(display)));
}

X11Workspace::X11Workspace(X11Display display)
    : m_display(std::move(display))
    , m_root(DefaultRootWindow(m_display.get()))
    , m_net_active_window(XInternAtom(m_display.get(), "_NET_ACTIVE_WINDOW", False))
    , m_net_wm_pid(XInternAtom(m_display.get(), "_NET_WM_PID", False))
    , m_net_client_list(XInternAtom(m_display.get(), "_NET_CLIENT_LIST", False))
    , m_net_client_list_stacking(XInternAtom(m_display.get(), "_NET_CLIENT_LIST_STACKING", False))
    , m_net_supported(XInternAtom(m_display.get(), "_NET_SUPPORTED", False))
{
}

std::vector<unsigned long> X11Workspace::read_list(Window window, Atom property, Atom type)
{
    // Windows of other clients may vanish at any moment; a BadWindow is
    // only an empty answer.
    X11ErrorTrap trap(m_display.get());
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* raw = nullptr;
    int status = XGetWindowProperty(m_display.get(), window, property, 0, 4096, False, type,
        &actual_type, &actual_format, &count, &bytes_after, &raw);
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    bool failed = trap.sync().has_value();
    if (failed || status != Success || data == nullptr || actual_type != type || actual_format != 32)
        return {};
    // Format 32 comes back as an array of longs, whatever the size of long.
    auto const* values = reinterpret_cast<unsigned long const*>(data.get());
    return { values, values + count };
}

std::optional<std::int32_t> X11Workspace::pid_of(Window window)
{
    auto pids = read_list(window, m_net_wm_pid, XA_CARDINAL);
    if (pids.empty())
        return std::nullopt;
    auto pid = static_cast<std::int32_t>(pids.front());
    return pid > 0 ? std::optional(pid) : std::nullopt;
}

std::vector<Window> X11Workspace::candidate_windows()
{
    // Topmost first, so that an application with several windows is found
    // by the one the user saw last.
    auto stacking = read_list(m_root, m_net_client_list_stacking, XA_WINDOW);
    if (!stacking.empty())
        return { stacking.rbegin(), stacking.rend() };
    auto managed = read_list(m_root, m_net_client_list, XA_WINDOW);
    if (!managed.empty())
        return { managed.begin(), managed.end() };

    std::vector<Window> mapped;
    X11ErrorTrap trap(m_display.get());
    Window root_return = None;
    Window parent = None;
    Window* raw_children = nullptr;
    unsigned count = 0;
    if (XQueryTree(m_display.get(), m_root, &root_return, &parent, &raw_children, &count) == 0)
        return {};
    std::unique_ptr<Window, XFreeDeleter> children(raw_children);
    for (unsigned i = count; i > 0; --i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display.get(), children.get()[i - 1], &attributes) != 0 && attributes.map_state == IsViewable)
            mapped.push_back(children.get()[i - 1]);
    }
    trap.sync();
    return mapped;
}

bool X11Workspace::takes_focus(Window window)
{
    X11ErrorTrap trap(m_display.get());
    std::unique_ptr<XWMHints, XFreeDeleter> hints(XGetWMHints(m_display.get(), window));
    trap.sync();
    return hints == nullptr || (hints->flags & InputHint) == 0 || hints->input != False;
}

std::optional<RunningApplication> X11Workspace::find_application(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // Activating a window that takes no focus would leave the focus where
    // it is; such a window stands for its process only when it has no other.
    std::optional<RunningApplication> unfocusable;
    for (Window window : candidate_windows()) {
        if (pid_of(window) != pid)
            continue;
        if (takes_focus(window))
            return RunningApplication { pid, window };
        if (!unfocusable)
            unfocusable = RunningApplication { pid, window };
    }
    return unfocusable;
}

std::optional<RunningApplication> X11Workspace::frontmost_application()
{
    std::lock_guard lock(m_mutex);
    auto active = read_list(m_root, m_net_active_window, XA_WINDOW);
    if (active.empty() || active.front() == None)
        return std::nullopt;
    Window window = active.front();
    auto pid = pid_of(window);
    if (!pid)
        return std::nullopt;
    return RunningApplication { *pid, window };
}

std::optional<RunningApplication> X11Workspace::running_application(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    return find_application(pid);
}

Activation X11Workspace::activate(RunningApplication const& application)
{
    std::lock_guard lock(m_mutex);
    auto supported = read_list(m_root, m_net_supported, XA_ATOM);
    if (std::ranges::find(supported, m_net_active_window) == supported.end())
        return Activation::Refused;

    // The window remembered with the application may have closed (and its
    // id been reused) since; then another window of the process stands in.
    Window window = application.window;
    if (window == None || pid_of(window) != application.pid) {
        auto found = find_application(application.pid);
        if (!found)
            return Activation::Refused;
        window = found->window;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = m_display.get();
    event.xclient.window = window;
    event.xclient.message_type = m_net_active_window;
    event.xclient.format = 32;
    // Source 2 ("pager"): the request comes from the user's own shortcut,
    // which window managers honour where they would refuse an application
    // raising another one.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = None;

    X11ErrorTrap trap(m_display.get());
    Status sent = XSendEvent(m_display.get(), m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    bool failed = trap.sync().has_value();
    return sent != 0 && !failed ? Activation::Accepted : Activation::Refused;
}

}
