// KeyboardState: whether a key is held down right now.
//
// The paste keystroke must reach the application as exactly Control+V (on
// macOS a synthetic event carries its own modifier flags and goes where it
// is sent). On X11 two things stand in the way while the user still holds
// the shortcut that stopped the dictation: the server adds every held
// modifier to a synthetic key event (Control+Shift+V, which text fields
// ignore), and while the shortcut's key is down the shortcut's own grab
// takes every key event, so the paste never reaches the application. The
// paste therefore waits, on its caller's thread, until the user has let go
// of the keyboard. Any thread.
#pragma once

namespace platform {

class KeyboardState {
public:
    virtual ~KeyboardState() = default;

    virtual bool key_held() = 0;
};

}
