#include "platform/linux/gtk_shell_window.h"

#include "core/exception_filter.h"
#include "platform/linux/asset_scheme_origin.h"
#include "platform/linux/gtk_screen.h"

#include <cassert>
#include <cmath>
#include <fmt/core.h>
#include <gdk/gdkx.h>

namespace platform {

namespace {

int logical_length(double value)
{
    return std::max(1, int(std::lround(value)));
}

void set_icon(GtkWindow* window, WindowIcon const& icon)
{
    auto const expected = std::size_t(icon.width) * std::size_t(icon.height) * 4;
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected)
        return;
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    gtk_window_set_icon(window, pixbuf.get());
}

}

GtkShellWindow::GtkShellWindow(WindowSettings settings, std::optional<WindowIcon> const& icon, std::shared_ptr<GtkMainThread> main_thread,
    WebKitWebContext* context, WebKitWebView* related_view, HardwareAcceleration acceleration,
    std::unique_ptr<WebKitPageBridge> bridge, std::function<void(GtkShellWindow&)> on_closed)
    : m_settings(std::move(settings))
    , m_main_thread(std::move(main_thread))
    , m_on_closed(std::move(on_closed))
    , m_bridge(std::move(bridge))
{
    assert(m_main_thread->is_main_thread());
    // Our own references, so the pointers stay valid after a destroy.
    m_window.reset(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
    // A related view takes its context from the view it is related to, and
    // its settings too: WebKit 2.50 never starts the shared web process when
    // two related views have settings objects of their own and one of them
    // turns hardware acceleration off. The content manager, and so the
    // bridge, stays this window's own.
    auto* view = related_view != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related_view, "settings",
                                               webkit_web_view_get_settings(related_view), "user-content-manager",
                                               m_bridge->content_manager(), nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                               m_bridge->content_manager(), nullptr);
    m_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    auto* window = m_window.get();
    auto* widget = GTK_WIDGET(window);

    gtk_window_set_title(window, m_settings.title.c_str());
    int const width = logical_length(m_settings.size.width);
    int const height = logical_length(m_settings.size.height);
    gtk_window_set_default_size(window, width, height);
    gtk_window_set_resizable(window, m_settings.resizable);
    if (!m_settings.resizable) {
        // A window the user cannot resize takes the size its content asks for.
        gtk_widget_set_size_request(GTK_WIDGET(m_view.get()), width, height);
    }
    if (m_settings.min_size) {
        GdkGeometry geometry {};
        geometry.min_width = logical_length(m_settings.min_size->width);
        geometry.min_height = logical_length(m_settings.min_size->height);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(window, m_settings.decorations);
    gtk_window_set_keep_above(window, m_settings.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, m_settings.skip_taskbar);
    gtk_window_set_focus_on_map(window, m_settings.focus);
    // A window shown without the focus never takes it later either: the
    // window manager would give it to the overlay when the application is
    // activated or the overlay is clicked. Clicks still reach it.
    gtk_window_set_accept_focus(window, m_settings.focus);
    if (icon)
        set_icon(window, *icon);
    if (m_settings.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
        GdkRGBA const clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(m_view.get(), &clear);
    }

    if (related_view == nullptr) {
        auto* web_settings = webkit_web_view_get_settings(m_view.get());
        webkit_settings_set_enable_developer_extras(web_settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
        if (acceleration == HardwareAcceleration::Off)
            webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(m_view.get()));
    gtk_widget_show(GTK_WIDGET(m_view.get()));
    m_bridge->attach(m_view.get());
    m_navigation = std::make_unique<WebKitNavigationGuard>(m_view.get());
    m_watchdog = std::make_unique<WebKitPageWatchdog>(m_settings.label, m_view.get(), app_page_uri(m_settings.page), m_main_thread);
    m_bridge->on_page_command([this] {
        if (m_watchdog)
            m_watchdog->page_sent_command();
    });

    g_signal_connect(widget, "destroy", G_CALLBACK(&GtkShellWindow::on_destroy), this);
    gtk_widget_realize(widget);
    m_exists.store(true, std::memory_order_release);

    if (m_settings.visible)
        (void)show();
}

GtkShellWindow::~GtkShellWindow()
{
    assert(m_main_thread->is_main_thread());
    destroy();
}

void GtkShellWindow::load_page()
{
    assert(m_main_thread->is_main_thread());
    if (!exists())
        return;
    m_watchdog->load();
}

void GtkShellWindow::destroy()
{
    assert(m_main_thread->is_main_thread());
    if (!exists())
        return;
    forget_native_window();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

void GtkShellWindow::forget_native_window()
{
    m_exists.store(false, std::memory_order_release);
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    m_navigation.reset();
    m_watchdog.reset();
    m_bridge->detach();
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) noexcept
{
    core::run_logged("closing a window", [&] {
        auto& window = *static_cast<GtkShellWindow*>(self);
        window.forget_native_window();
        if (window.m_on_closed)
            window.m_on_closed(window);
    });
}

ErrorOr<void> GtkShellWindow::check_usable() const
{
    assert(m_main_thread->is_main_thread());
    if (!exists())
        return std::unexpected(Error::message(fmt::format("window \"{}\" no longer exists", m_settings.label)));
    return {};
}

ErrorOr<void> GtkShellWindow::set_inner_size(LogicalSize size)
{
    TRY(check_usable());
    if (!(size.width > 0) || !(size.height > 0))
        return std::unexpected(Error::message(fmt::format("window \"{}\" cannot take the size {} × {}", m_settings.label, size.width, size.height)));
    int const width = logical_length(size.width);
    int const height = logical_length(size.height);
    if (!m_settings.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(m_view.get()), width, height);
    gtk_window_resize(m_window.get(), width, height);
    return {};
}

ErrorOr<void> GtkShellWindow::set_position(PhysicalPosition position)
{
    TRY(check_usable());
    int const scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get())), 1);
    auto const to_gdk = [scale](std::int32_t value) { return int(std::floor(double(value) / scale)); };
    gtk_window_move(m_window.get(), to_gdk(position.x), to_gdk(position.y));
    return {};
}

ErrorOr<void> GtkShellWindow::set_ignore_cursor_events(IgnoreCursorEvents ignore)
{
    TRY(check_usable());
    auto* widget = GTK_WIDGET(m_window.get());
    if (ignore == IgnoreCursorEvents::No) {
        gtk_widget_input_shape_combine_region(widget, nullptr);
        return {};
    }
    // An empty input shape: the X server passes every pointer event through
    // to the windows below, while the window still shows.
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);
    return {};
}

ErrorOr<void> GtkShellWindow::show()
{
    TRY(check_usable());
    if (m_settings.focus)
        gtk_window_present(m_window.get());
    else
        gtk_widget_show(GTK_WIDGET(m_window.get())); // focus-on-map is off
    return {};
}

ErrorOr<void> GtkShellWindow::hide()
{
    TRY(check_usable());
    gtk_widget_hide(GTK_WIDGET(m_window.get()));
    return {};
}

ErrorOr<void> GtkShellWindow::show_and_focus()
{
    TRY(check_usable());
    auto* window = m_window.get();
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_deiconify(window);
    // The request comes from no event of ours, so there is no event time to
    // give; the window manager's focus-stealing rule would turn away one
    // without a time, and the X server's own clock is as fresh as a time
    // gets.
    guint32 timestamp = GDK_CURRENT_TIME;
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)); native != nullptr && GDK_IS_X11_WINDOW(native))
        timestamp = gdk_x11_get_server_time(native);
    gtk_window_present_with_time(window, timestamp);
    // A window shown on request shows its page, also one that was given up.
    m_watchdog->restore();
    return {};
}

ErrorOr<Monitor> GtkShellWindow::current_monitor() const
{
    TRY(check_usable());
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window.get()));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window.get()));
    GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    if (monitor == nullptr)
        return std::unexpected(Error::message(fmt::format("window \"{}\" is on no monitor", m_settings.label)));
    return monitor_from_gdk(monitor);
}

}
