// XTestKeySimulator: synthetic key events through the XTest extension.
//
// Each simulator has a connection of its own and belongs to the thread
// that created it (the main thread, where the paste keystroke runs); it
// asserts that. Every event is confirmed by the server before the call
// returns, so a refused event is reported by the call that sent it.
#pragma once

#include "platform/key_simulator.h"
#include "platform/linux/x11_display.h"

#include <string>
#include <thread>

namespace platform {

class XTestKeySimulator final : public KeySimulator {
public:
    // Fails with a text when the display cannot be opened, lacks XTest, or
    // its keyboard has no Control or V key.
    [[nodiscard]] static core::ErrorOr<std::unique_ptr<KeySimulator>> create(std::string const& display_name = {});
    static KeySimulatorFactory factory(std::string display_name = {});

    core::ErrorOr<void> key_press(SimulatedKey key) override;
    core::ErrorOr<void> key_release(SimulatedKey key) override;
    core::ErrorOr<void> key_click(SimulatedKey key) override;

private:
    enum class Direction {
        Down,
        Up,
    };
    XTestKeySimulator(X11Display display, ::KeyCode control, ::KeyCode v);
    core::ErrorOr<void> send(SimulatedKey key, Direction direction);

    X11Display m_display;
    ::KeyCode m_control;
    ::KeyCode m_v;
    std::thread::id m_owner;
};

}
