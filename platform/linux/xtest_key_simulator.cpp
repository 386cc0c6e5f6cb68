/*
 * Sends fake Control and V key events to the X server. create opens the connection, checks for
 * XTest and looks up both keycodes before it builds a simulator; press, release and click then go
 * through send, which waits for the server's verdict on each event.
 */
#include "platform/linux/xtest_key_simulator.h"

#include "platform/linux/x11_error_trap.h"

#include <cassert>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fmt/format.h>

namespace platform {

core::ErrorOr<std::unique_ptr<KeySimulator>> XTestKeySimulator::create(std::string const& display_name)
{
    auto display = TRY(open_x11_display(display_name));
    if (!has_xtest(display.get()))
        return std::unexpected(core::Error::message("X 服务器没有 XTest 扩展，无法模拟按键"));
    ::KeyCode control = XKeysymToKeycode(display.get(), XK_Control_L);
    ::KeyCode v = XKeysymToKeycode(display.get(), XK_v);
    // XKeysymToKeycode gives 0 for a keysym no key has. When both are missing, the text names
    // Control.
    if (control == 0 || v == 0)
        return std::unexpected(core::Error::message(fmt::format("当前键盘布局上没有 {} 键", control == 0 ? "Control" : "V")));
    return std::unique_ptr<KeySimulator>(new XTestKeySimulator(std::move(display), control, v));
}

KeySimulatorFactory XTestKeySimulator::factory(std::string display_name)
{
    // The connection is opened when the factory is called, so the calling thread becomes the
    // simulator's owner.
    return [display_name = std::move(display_name)] { return create(display_name); };
}

XTestKeySimulator::XTestKeySimulator(X11Display display, ::KeyCode control, ::KeyCode v)
    : m_display(std::move(display))
    , m_control(control)
    , m_v(v)
    , m_owner(std::this_thread::get_id())
{
}

core::ErrorOr<void> XTestKeySimulator::send(SimulatedKey key, Direction direction)
{
    assert(m_owner == std::this_thread::get_id() && "a key simulator is used on the thread that created it");
    ::KeyCode keycode = key == SimulatedKey::Control ? m_control : m_v;
    // X errors arrive asynchronously, so the trap must be in place before the request and synced
    // after it.
    X11ErrorTrap trap(m_display.get());
    // The last argument is a delay in milliseconds; CurrentTime is 0, so there is none.
    XTestFakeKeyEvent(m_display.get(), keycode, direction == Direction::Down ? True : False, CurrentTime);
    if (auto error = trap.sync()) {
        char description[128] {};
        XGetErrorText(m_display.get(), error->error_code, description, sizeof description);
        return std::unexpected(core::Error::message(fmt::format("X 服务器拒绝了模拟按键（{}）", description)));
    }
    return {};
}

core::ErrorOr<void> XTestKeySimulator::key_press(SimulatedKey key)
{
    return send(key, Direction::Down);
}

core::ErrorOr<void> XTestKeySimulator::key_release(SimulatedKey key)
{
    return send(key, Direction::Up);
}

core::ErrorOr<void> XTestKeySimulator::key_click(SimulatedKey key)
{
    // A refused press returns here, and no release is sent.
    TRY(send(key, Direction::Down));
    return send(key, Direction::Up);
}

}
