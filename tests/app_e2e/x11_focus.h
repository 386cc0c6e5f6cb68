// FocusWatch: what the X server says of the keyboard focus of chosen
// top-level windows of the display: every focus one of them gained or lost
// since it was watched, in order, and which of them holds the focus now.
//
// `settle` waits until the window manager has dealt with every request
// sent to it before the call, so that a focus it gave because of one of
// them is among the changes: it asks the manager for the frame extents of
// a window of its own (_NET_REQUEST_FRAME_EXTENTS, which openbox answers in
// its turn), and the server reports a focus the manager set before that
// answer ahead of it. A connection of its own; used by one thread.
#pragma once

#include "x11_windows.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace app_e2e {

class FocusWatch {
public:
    FocusWatch();
    ~FocusWatch();
    FocusWatch(FocusWatch const&) = delete;
    FocusWatch& operator=(FocusWatch const&) = delete;

    bool is_open() const;

    // From now on, the focus of `window` (a client window, as
    // `find_window_titled` finds it) is told under `name`.
    void watch(XWindowId window, std::string name);

    // False when the window manager gave no answer within `limit`.
    bool settle(std::chrono::milliseconds limit);

    // "NAME gained the focus" and "NAME lost the focus", as read so far,
    // and forgotten.
    std::vector<std::string> take_changes();

    // The name of the watched window that holds the focus (it or a window
    // inside it); empty when none does.
    std::string holder();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
