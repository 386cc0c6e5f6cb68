/*
 * Records focus changes of chosen windows over one X connection, which must be open (`is_open`)
 * before `watch`, `settle` or `holder` is called. `watch` subscribes to a window's focus events,
 * and `settle` is where they are read and passed to `note`. `take_changes` therefore shows nothing
 * new without a `settle` before it, while `holder` asks the server directly.
 */
#include "x11_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <poll.h>

namespace app_e2e {

struct FocusWatch::State {
    Display* display { nullptr };
    std::map<Window, std::string> names;
    std::vector<std::string> changes;

    // A focus change that moves the focus into or out of the window itself,
    // not between its own subwindows or with the pointer.
    void note(XFocusChangeEvent const& event)
    {
        auto const named = names.find(event.window);
        if (named == names.end() || event.mode == NotifyGrab || event.mode == NotifyUngrab)
            return;
        // When the focus passes from a watched window to its own child, the window gets a FocusOut
        // with NotifyInferior; the focus is still inside it, so nothing is recorded.
        if (event.detail == NotifyInferior || event.detail == NotifyPointer || event.detail == NotifyPointerRoot || event.detail == NotifyDetailNone)
            return;
        changes.push_back(named->second + (event.type == FocusIn ? " gained the focus" : " lost the focus"));
    }
};

FocusWatch::FocusWatch()
    : m_state(std::make_unique<State>())
{
    m_state->display = XOpenDisplay(nullptr);
}

FocusWatch::~FocusWatch()
{
    if (m_state->display != nullptr)
        XCloseDisplay(m_state->display);
}

bool FocusWatch::is_open() const
{
    return m_state->display != nullptr;
}

void FocusWatch::watch(XWindowId window, std::string name)
{
    m_state->names[Window(window)] = std::move(name);
    XSelectInput(m_state->display, Window(window), FocusChangeMask);
    // Once this returns the server has handled the subscription, so later changes are reported;
    // False keeps events already queued.
    XSync(m_state->display, False);
}

bool FocusWatch::settle(std::chrono::milliseconds limit)
{
    Display* display = m_state->display;
    Window const root = DefaultRootWindow(display);
    Atom const request_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom const extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Window const probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // Selected before the request goes out, so that the answer's property change is not missed.
    XSelectInput(display, probe, PropertyChangeMask);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = request_type;
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);

    auto const deadline = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    while (!answered) {
        // Xlib may already hold events read from the socket, for which `poll` would not wake, so
        // its queue is emptied first.
        while (!answered && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == FocusIn || event.type == FocusOut)
                m_state->note(event.xfocus);
            else if (event.type == PropertyNotify && event.xproperty.window == probe && event.xproperty.atom == extents)
                answered = true;
        }
        if (answered)
            break;
        // Recomputed each round, so wake-ups for other events do not extend the limit; less than
        // one millisecond left truncates to 0 and ends the wait.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready { .fd = ConnectionNumber(display), .events = POLLIN, .revents = 0 };
        (void)::poll(&ready, 1, static_cast<int>(left.count()));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return answered;
}

std::vector<std::string> FocusWatch::take_changes()
{
    return std::exchange(m_state->changes, {});
}

std::string FocusWatch::holder()
{
    Display* display = m_state->display;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Window const root = DefaultRootWindow(display);
    // Climbs from the focused window towards the root: with the focus in a watched window's child,
    // the first step finds no name and the second finds the parent's.
    for (Window window = focus; window != None && window != PointerRoot && window != root;) {
        if (auto const named = m_state->names.find(window); named != m_state->names.end())
            return named->second;
        Window found_root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &found_root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree(children);
        window = parent;
    }
    return {};
}

}
