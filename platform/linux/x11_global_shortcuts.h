// X11GlobalShortcuts: the global-shortcut service on X11.
//
// Grabs chords on the root window through a connection of its own, which
// only its X thread ("zorvane-x11-shortcuts") touches: requests from other
// threads are queued, the X thread is woken through a pipe, and the caller
// waits for the X thread's one-shot answer, so no call ever involves the
// main thread. Handlers run on a second thread ("zorvane-shortcut-handler")
// in event order; the X thread never runs them, so a handler that waits for
// an application lock cannot hold up a registration made by the thread
// that holds that lock. A chord another client already grabbed is
// refused with kShortcutHeldByOtherClientText when it is registered.
//
// Any thread may call the operations (see GlobalShortcuts). Destroying the
// service releases every grab and ends both threads; it must not happen on
// the handler thread.
#pragma once

#include "core/thread.h"
#include "platform/global_shortcuts.h"

#include <memory>
#include <string>

namespace platform {

struct X11GlobalShortcutsOptions {
    std::string display_name; // empty: $DISPLAY
};

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    [[nodiscard]] static core::ErrorOr<std::unique_ptr<X11GlobalShortcuts>> start(X11GlobalShortcutsOptions const& options = {});
    ~X11GlobalShortcuts() override;

    core::ErrorOr<void> register_shortcut(std::string_view accelerator, ShortcutHandler handler) override;
    core::ErrorOr<void> unregister_shortcut(std::string_view accelerator) override;
    bool is_registered(std::string_view accelerator) override;
    core::ErrorOr<void> set_suspended(bool suspended) override;

    struct Shared;

private:
    explicit X11GlobalShortcuts(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    core::Thread m_handler_thread;
    core::Thread m_x_thread;
};

}
