// X11ErrorTrap: catches the X protocol errors of one connection while it
// lives, instead of letting Xlib's process-wide handler end the program.
//
// Xlib has a single error handler for the whole process. The first trap to
// open installs ours, the last one to close puts the previous one back
// (unless somebody replaced ours meanwhile, which is then kept); errors of
// connections without a trap go on to the previous handler. Any thread may
// open a trap, for a connection that thread is using; one trap per
// connection at a time.
#pragma once

#include <optional>

#include <X11/Xlib.h>

namespace platform {

struct X11ErrorInfo {
    unsigned char error_code { 0 };
    unsigned char request_code { 0 };
};

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(X11ErrorTrap const&) = delete;
    X11ErrorTrap& operator=(X11ErrorTrap const&) = delete;

    // Waits for the server to answer every request sent so far and gives
    // the first error among them (since the trap opened or the last call),
    // or none.
    std::optional<X11ErrorInfo> sync();

private:
    Display* m_display;
};

}
