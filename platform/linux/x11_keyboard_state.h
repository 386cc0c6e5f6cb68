// X11KeyboardState: whether the server's key map (XQueryKeymap) has a key
// down, on a connection of its own. Any thread: calls take turns on the
// connection.
#pragma once

#include "core/error.h"
#include "platform/keyboard_state.h"
#include "platform/linux/x11_display.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class X11KeyboardState final : public KeyboardState {
public:
    [[nodiscard]] static core::ErrorOr<std::unique_ptr<X11KeyboardState>> open(std::string const& display_name = {});

    bool key_held() override;

private:
    explicit X11KeyboardState(X11Display display);

    std::mutex m_mutex;
    X11Display m_display;
};

}
