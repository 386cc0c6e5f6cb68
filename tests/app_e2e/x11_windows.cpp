#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

namespace app_e2e {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

std::string window_title(Display* display, Window window)
{
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom const name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type {};
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data != nullptr)
        title.assign(reinterpret_cast<char const*>(data), count);
    if (data != nullptr)
        XFree(data);
    return title;
}

std::optional<Window> find_below(Display* display, Window parent, std::string_view title)
{
    Window root {}, grandparent {};
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &grandparent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (window_title(display, children[i]) == title)
            found = children[i];
        else
            found = find_below(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

}

std::optional<XWindowId> find_window_titled(std::string_view title)
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    auto found = find_below(display.get(), DefaultRootWindow(display.get()), title);
    return found ? std::optional<XWindowId>(*found) : std::nullopt;
}

bool close_window_titled(std::string_view title)
{
    auto display = open_display();
    if (!display)
        return false;
    auto window = find_below(display.get(), DefaultRootWindow(display.get()), title);
    if (!window)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), *window, False, NoEventMask, &event);
    XFlush(display.get());
    return true;
}

bool minimise_window(XWindowId window)
{
    auto display = open_display();
    if (!display)
        return false;
    bool const sent = XIconifyWindow(display.get(), Window(window), DefaultScreen(display.get())) != 0;
    XFlush(display.get());
    return sent;
}

bool is_viewable(XWindowId window)
{
    auto display = open_display();
    if (!display)
        return false;
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display.get(), Window(window), &attributes) != 0 && attributes.map_state == IsViewable;
}

std::optional<XWindowId> active_window()
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    Atom const property = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    Atom type {};
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<XWindowId> active;
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && data != nullptr && count == 1 && format == 32) {
        Window const window = *reinterpret_cast<Window const*>(data);
        if (window != None)
            active = window;
    }
    if (data != nullptr)
        XFree(data);
    return active;
}

std::optional<ScreenPoint> position_on_screen(XWindowId window)
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = None;
    if (XTranslateCoordinates(display.get(), Window(window), DefaultRootWindow(display.get()), 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return ScreenPoint { x, y };
}

}
