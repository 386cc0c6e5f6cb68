/*
 * Answers where the pointer is and what monitors the default display has, with GDK's coordinates
 * multiplied by the scale factor. Both monitor queries convert through `monitor_from_gdk`, while
 * the pointer uses the root window's scale. Without a display each query returns an error.
 */
#include "platform/linux/gtk_screen.h"

#include <cassert>

namespace platform {

namespace {

// At scale 2, a rectangle at (960, 0) of 1920x1080 becomes (1920, 0) and 3840x2160. Positions keep
// their sign; a negative size is cut to 0 first, since it would wrap to a huge unsigned number.
PhysicalRect physical(GdkRectangle const& rect, int scale)
{
    return {
        .position = { .x = rect.x * scale, .y = rect.y * scale },
        .size = { .width = std::uint32_t(std::max(rect.width, 0)) * std::uint32_t(scale),
            .height = std::uint32_t(std::max(rect.height, 0)) * std::uint32_t(scale) },
    };
}

ErrorOr<GdkDisplay*> default_display()
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return std::unexpected(Error::message("no display is open"));
    return display;
}

}

Monitor monitor_from_gdk(GdkMonitor* monitor)
{
    GdkRectangle geometry {};
    GdkRectangle work_area {};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    // GDK reports whole factors; the floor of 1 keeps a zero from collapsing every rectangle.
    int const scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    char const* model = gdk_monitor_get_model(monitor);
    return {
        .name = model != nullptr ? model : "",
        .geometry = physical(geometry, scale),
        .work_area = physical(work_area, scale),
        .scale_factor = double(scale),
    };
}

GtkScreen::GtkScreen(MainThread const& main_thread)
    : m_main_thread(main_thread)
{
}

ErrorOr<PhysicalPosition> GtkScreen::cursor_position() const
{
    assert(m_main_thread.is_main_thread());
    auto* display = TRY(default_display());
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr)
        return std::unexpected(Error::message("the display has no pointer"));
    int x = 0;
    int y = 0;
    // The position is in whole GDK units, so the result is a multiple of the scale: x = 501 at
    // scale 2 gives 1002.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // X11 scales every output alike, so the root window's scale is the one.
    int const scale = std::max(gdk_window_get_scale_factor(gdk_get_default_root_window()), 1);
    return PhysicalPosition { .x = x * scale, .y = y * scale };
}

ErrorOr<std::vector<Monitor>> GtkScreen::monitors() const
{
    assert(m_main_thread.is_main_thread());
    auto* display = TRY(default_display());
    std::vector<Monitor> result;
    int const count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        // A null entry is skipped, and a display without monitors gives an empty list, not an
        // error. GDK keeps ownership of the monitors, so nothing is released here.
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            result.push_back(monitor_from_gdk(monitor));
    }
    return result;
}

ErrorOr<Monitor> GtkScreen::primary_monitor() const
{
    assert(m_main_thread.is_main_thread());
    auto* display = TRY(default_display());
    // GDK may have no primary monitor to name; the caller then gets an error, not the first
    // monitor in its place.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        return std::unexpected(Error::message("the display names no primary monitor"));
    return monitor_from_gdk(monitor);
}

}
