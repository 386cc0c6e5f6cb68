// GlobalShortcuts: system-wide keyboard chords, reported while another
// application has the focus.
//
// Any thread may call every operation, including a handler itself; none of
// them waits on the main thread. Accelerators are parsed with
// `parse_accelerator`; a registration is identified by its chord, so
// "escape" and "Escape" name the same one. A handler runs on the service's
// own handler thread, one call at a time, in the order of the key events;
// a handler that blocks delays the later events but never the key grabs
// or other registrations. Holding a chord gives one press and one release,
// however long it is held and in whichever order its keys are let go.
// After `unregister_shortcut` returns no new call of that handler starts (a
// call already under way on the handler thread may still be running).
#pragma once

#include "core/error.h"

#include <functional>
#include <string_view>

namespace platform {

enum class ShortcutState {
    Pressed,
    Released,
};

struct ShortcutEvent {
    ShortcutState state;
};

using ShortcutHandler = std::function<void(ShortcutEvent)>;

// Error texts of the services; the callers show them after their own lead-in.
inline constexpr char const* kShortcutHeldByOtherClientText = "这个组合键已被其他程序占用";
inline constexpr char const* kShortcutAlreadyRegisteredText = "这个组合键已经注册过了";
inline constexpr char const* kShortcutNotRegisteredText = "这个组合键没有注册";
inline constexpr char const* kShortcutServiceStoppedText = "全局快捷键服务已停止";

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Grabs the chord for `handler`. Fails with the parser's text, with
    // kShortcutAlreadyRegisteredText for a chord this service holds already,
    // with kShortcutHeldByOtherClientText when another program holds it.
    [[nodiscard]] virtual core::ErrorOr<void> register_shortcut(std::string_view accelerator, ShortcutHandler handler) = 0;

    // Releases the chord. Fails with the parser's text or
    // kShortcutNotRegisteredText.
    [[nodiscard]] virtual core::ErrorOr<void> unregister_shortcut(std::string_view accelerator) = 0;

    // False for a text that does not parse.
    virtual bool is_registered(std::string_view accelerator) = 0;

    // While suspended no chord is taken from the keyboard: every key goes
    // to the window with the focus, as if nothing were registered, and no
    // handler is called. Registrations made and removed meanwhile count
    // (`is_registered` answers them) and take effect on resuming, which
    // takes every registered chord again; one another program took
    // meanwhile is left out, and its error is the answer. Suspending twice
    // or resuming twice changes nothing.
    [[nodiscard]] virtual core::ErrorOr<void> set_suspended(bool suspended) = 0;
};

}
