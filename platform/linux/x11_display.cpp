/*
 * Turns a display name into an owned Xlib connection or an error text, and checks a connection for
 * XTest.
 */
#include "platform/linux/x11_display.h"

#include <mutex>

#include <X11/extensions/XTest.h>
#include <fmt/format.h>

namespace platform {

core::ErrorOr<X11Display> open_x11_display(std::string const& name)
{
    // A second thread arriving meanwhile waits here until XInitThreads has returned.
    static std::once_flag threads_initialised;
    std::call_once(threads_initialised, [] { XInitThreads(); });

    // Null makes Xlib take $DISPLAY, and XDisplayName resolves it likewise, so the error names the
    // display tried.
    char const* requested = name.empty() ? nullptr : name.c_str();
    Display* display = XOpenDisplay(requested);
    if (display == nullptr) {
        char const* shown = XDisplayName(requested);
        return std::unexpected(core::Error::message(
            fmt::format("无法连接 X 显示服务器“{}”", shown != nullptr && *shown != '\0' ? shown : "（未设置 DISPLAY）")));
    }
    return X11Display(display);
}

bool has_xtest(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == True;
}

}
