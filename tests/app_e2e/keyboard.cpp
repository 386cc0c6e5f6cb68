/*
 * Turns key presses, typed text and clicks into xdotool command lines and runs each as a child
 * process. The public functions just assemble arguments; one shared runner turns key repeat off
 * before the first child starts, then polls the child until it exits or the limit passes. A call
 * succeeds when the child exits with code 0.
 */
#include "keyboard.h"

#include "core/child_process.h"
#include "support/wait_until.h"

#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace app_e2e {

namespace {

constexpr auto kXdotoolLimit = std::chrono::seconds(30);
constexpr char const* kKeyDelayMs = "60";

// A key that a loaded machine holds down past the server's repeat delay
// (xdotool descheduled between press and release) would type itself again:
// the tests' display repeats no key, so each press is exactly one.
void turn_key_repeat_off()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (Display* display = XOpenDisplay(nullptr)) {
            // The setting belongs to the X server, so it outlasts this connection; closing the
            // display flushes the request.
            XAutoRepeatOff(display);
            XCloseDisplay(display);
        }
    });
}

bool xdotool(std::vector<std::string> arguments)
{
    turn_key_repeat_off();
    auto child = core::ChildProcess::spawn({
        .program = "xdotool",
        .arguments = std::move(arguments),
        .search_path = core::sys::SearchPath::Yes,
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded,
    });
    if (!child)
        return false;
    // Empty while xdotool still runs; a failed poll counts as a failed run and ends the wait.
    std::optional<bool> succeeded;
    (void)test_support::wait_until([&] {
        auto exited = child->try_wait();
        if (!exited)
            succeeded = false;
        else if (*exited)
            succeeded = (*exited)->code() == 0;
        return succeeded.has_value();
    }, kXdotoolLimit);
    if (succeeded)
        return *succeeded;
    (void)child->kill_and_wait();
    return false;
}

std::vector<std::string> key_command(std::vector<std::string> const& keys)
{
    std::vector<std::string> arguments { "key", "--delay", kKeyDelayMs };
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return arguments;
}

}

bool press_keys_in(std::string_view window_title, std::vector<std::string> const& keys)
{
    // xdotool matches the name as a pattern, hence the anchors, and runs chained commands in
    // order: title "A" with key Tab gives `search --limit 1 --name ^A$ windowfocus --sync key
    // --delay 60 Tab`, so focus arrives before the key.
    std::vector<std::string> arguments { "search", "--limit", "1", "--name", "^" + std::string(window_title) + "$", "windowfocus", "--sync" };
    auto const keyed = key_command(keys);
    arguments.insert(arguments.end(), keyed.begin(), keyed.end());
    return xdotool(std::move(arguments));
}

bool press_keys(std::vector<std::string> const& keys)
{
    return xdotool(key_command(keys));
}

bool type_text(std::string_view text)
{
    return xdotool({ "type", "--delay", kKeyDelayMs, std::string(text) });
}

bool click_at(int x, int y)
{
    return xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1" });
}

}
