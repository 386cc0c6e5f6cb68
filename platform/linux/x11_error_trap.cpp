#include "platform/linux/x11_error_trap.h"

#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct OpenTrap {
    Display* display;
    std::optional<X11ErrorInfo> first_error;
};

struct TrapRegistry {
    std::mutex mutex;
    std::vector<OpenTrap> traps;
    XErrorHandler previous { nullptr };
};

TrapRegistry& registry()
{
    static TrapRegistry instance;
    return instance;
}

OpenTrap* find_trap(TrapRegistry& traps, Display* display)
{
    for (auto& trap : traps.traps) {
        if (trap.display == display)
            return &trap;
    }
    return nullptr;
}

int trapping_handler(Display* display, XErrorEvent* event) noexcept
{
    auto& traps = registry();
    XErrorHandler forward = nullptr;
    {
        std::lock_guard lock(traps.mutex);
        if (OpenTrap* trap = find_trap(traps, display)) {
            if (!trap->first_error)
                trap->first_error = X11ErrorInfo { event->error_code, event->request_code };
            return 0;
        }
        forward = traps.previous;
    }
    // Not ours: whoever handled errors before us decides, as if we were
    // not there.
    return forward != nullptr ? forward(display, event) : 0;
}

}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
{
    // Errors of requests sent before the trap opened belong to whoever sent
    // them, so their answers must be in before the trap exists. (Outside
    // the lock: an error read here goes through our handler.)
    XSync(display, False);
    auto& traps = registry();
    std::lock_guard lock(traps.mutex);
    assert(find_trap(traps, display) == nullptr && "one trap per connection at a time");
    if (traps.traps.empty())
        traps.previous = XSetErrorHandler(trapping_handler);
    traps.traps.push_back({ display, std::nullopt });
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of the trapped requests must arrive while the trap still exists.
    XSync(m_display, False);
    auto& traps = registry();
    std::lock_guard lock(traps.mutex);
    std::erase_if(traps.traps, [&](OpenTrap const& trap) { return trap.display == m_display; });
    if (traps.traps.empty()) {
        XErrorHandler current = XSetErrorHandler(traps.previous);
        if (current != trapping_handler)
            XSetErrorHandler(current);
        traps.previous = nullptr;
    }
}

std::optional<X11ErrorInfo> X11ErrorTrap::sync()
{
    XSync(m_display, False);
    auto& traps = registry();
    std::lock_guard lock(traps.mutex);
    OpenTrap* trap = find_trap(traps, m_display);
    assert(trap != nullptr);
    return std::exchange(trap->first_error, std::nullopt);
}

}
