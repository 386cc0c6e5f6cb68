/*
 * Finds a top-level window by its title and sends it a WM_DELETE_WINDOW request over a connection
 * opened for that one call. The root window's children are compared in turn, and the search stops
 * at the first match. True means the request was sent, not that the window has closed, so a caller
 * must wait for that itself.
 */
#include "window_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace app_e2e {

namespace {

std::string window_title(Display* display, Window window)
{
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom const name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type {};
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 1024 admits 4096 bytes of title. A window without the
    // property yields an empty string.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data != nullptr)
        title.assign(reinterpret_cast<char const*>(data), count);
    if (data != nullptr)
        XFree(data);
    return title;
}

}

bool close_window_titled(std::string_view title)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    Window root {}, parent {};
    Window* children = nullptr;
    unsigned int count = 0;
    bool sent = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        Atom const protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        Atom const delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
        for (unsigned int i = 0; i < count && !sent; ++i) {
            if (window_title(display, children[i]) != title)
                continue;
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
            sent = true;
        }
    }
    if (children != nullptr)
        XFree(children);
    // Closing the connection also flushes the queued event to the server.
    XCloseDisplay(display);
    return sent;
}

}
