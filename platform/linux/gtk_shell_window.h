// GtkShellWindow: one window of the GTK shell, a GtkWindow holding the
// WebKit view that shows the window's page.
//
// Created on the main thread from its WindowSettings; the native window is
// realized at once (also when it starts hidden), so its X window and hints
// exist from the start. The page runs in a web process of its own, or in
// the one of a related view when one is given: a page of its own all the
// same (its own document, globals and bridge), without a second process.
// `label()` and `exists()` are safe from any thread; everything else belongs to the main thread (asserted in debug builds).
// When the native window is destroyed (the user closed it) `exists()` turns
// false and the `on_closed` callback runs. Signal handlers are disconnected
// by `this` before it goes away.
//
// The page is kept up by a watchdog (webkit_page_watchdog.h): a page that
// does not come up, whose load fails or whose web process ends or stops is
// loaded again, a bounded number of times in a row; `show_and_focus`, the
// user asking for the window, brings back a page that was given up.
#pragma once

#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/gtk_object.h"
#include "platform/linux/hardware_acceleration.h"
#include "platform/linux/webkit_navigation_guard.h"
#include "platform/linux/webkit_page_bridge.h"
#include "platform/linux/webkit_page_watchdog.h"
#include "platform/shell_config.h"
#include "platform/window.h"

#include <atomic>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <webkit2/webkit2.h>

namespace platform {

class GtkShellWindow final : public Window {
public:
    // `related_view` (may be null) is a view of `context` whose web process
    // and settings this window's page shares. Without one, the view's
    // settings are made here, `acceleration` (how WebKit draws the page)
    // among them, before the view is realized.
    GtkShellWindow(WindowSettings settings, std::optional<WindowIcon> const& icon, std::shared_ptr<GtkMainThread> main_thread,
        WebKitWebContext* context, WebKitWebView* related_view, HardwareAcceleration acceleration,
        std::unique_ptr<WebKitPageBridge> bridge, std::function<void(GtkShellWindow&)> on_closed);
    ~GtkShellWindow() override;

    std::string const& label() const override { return m_settings.label; }
    bool exists() const override { return m_exists.load(std::memory_order_acquire); }

    ErrorOr<void> set_inner_size(LogicalSize size) override;
    ErrorOr<void> set_position(PhysicalPosition position) override;
    ErrorOr<void> set_ignore_cursor_events(IgnoreCursorEvents ignore) override;
    ErrorOr<void> show() override;
    ErrorOr<void> hide() override;
    ErrorOr<void> show_and_focus() override;
    ErrorOr<Monitor> current_monitor() const override;

    WindowSettings const& settings() const { return m_settings; }
    GtkWindow* gtk_window() const { return exists() ? m_window.get() : nullptr; }
    WebKitWebView* web_view() const { return m_view.get(); }
    WebKitPageBridge& bridge() { return *m_bridge; }
    std::size_t refused_navigations() const { return m_navigation ? m_navigation->refused_count() : 0; }

    // Loads the window's page from the asset scheme, and keeps it up from
    // then on.
    void load_page();
    // Destroys the native window; the object stays, answering errors.
    void destroy();

private:
    static void on_destroy(GtkWidget*, gpointer self) noexcept;
    ErrorOr<void> check_usable() const;
    void forget_native_window();

    WindowSettings m_settings;
    std::shared_ptr<GtkMainThread> m_main_thread;
    std::function<void(GtkShellWindow&)> m_on_closed;
    std::unique_ptr<WebKitPageBridge> m_bridge;
    GObjectPtr<GtkWindow> m_window;
    GObjectPtr<WebKitWebView> m_view;
    std::unique_ptr<WebKitNavigationGuard> m_navigation;
    std::unique_ptr<WebKitPageWatchdog> m_watchdog;
    std::atomic<bool> m_exists { false };
};

}
