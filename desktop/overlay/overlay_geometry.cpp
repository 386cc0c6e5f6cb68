/*
 * Works out where the overlay sits and moves its window there. position_overlay picks a monitor,
 * has overlay_position turn logical sizes into physical pixels by that monitor's scale, and
 * applies the result. Positions are summed in 64 bits and narrowed at the end, so extreme
 * coordinates saturate instead of overflowing.
 */
#include "desktop/overlay/overlay_geometry.h"

#include "desktop/overlay/overlay_decision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace desktop {

namespace {

std::int32_t saturate_i32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}

std::int32_t round_to_i32(double value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    auto const rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// For a work area of 1920 by 1040 at (0, 0), scale 1 and height 122, x is (1920 - 430) / 2 = 745
// and y is 1040 - 122 - 36 = 882.
platform::PhysicalPosition overlay_position(platform::Monitor const& monitor, double height)
{
    auto const& area = monitor.work_area;
    double const scale = monitor.scale_factor >= 0.1 ? monitor.scale_factor : 0.1;
    std::int64_t const hs = round_to_i32(height * scale);
    std::int64_t const ws = round_to_i32(kOverlayWidth * scale);
    std::int64_t const ms = round_to_i32(kOverlayBottomMargin * scale);
    std::int64_t const width = area.size.width;
    std::int64_t const area_height = area.size.height;

    std::int64_t const x = area.position.x + std::max<std::int64_t>((width - ws) / 2, 0);
    std::int64_t const top = area.position.y;
    // Never less than top, as std::clamp requires of its bounds. In a work area 130 high at 0, a
    // height of 122 gives a target of -28, which is raised to 0: the margin gives way first.
    std::int64_t const lowest = top + std::max<std::int64_t>(area_height - hs, 0);
    std::int64_t const target = top + area_height - hs - ms;
    return { saturate_i32(x), saturate_i32(std::clamp(target, top, lowest)) };
}

std::optional<platform::Monitor> choose_overlay_monitor(platform::Screen const& screen, platform::Window const& window)
{
    // A pointer inside none of the monitors falls through to the window's own monitor, just as a
    // failed query does.
    if (auto cursor = screen.cursor_position()) {
        if (auto monitors = screen.monitors()) {
            for (auto const& monitor : *monitors) {
                if (monitor.geometry.contains(*cursor))
                    return monitor;
            }
        }
    }
    if (auto current = window.current_monitor())
        return *current;
    if (auto primary = screen.primary_monitor())
        return *primary;
    return std::nullopt;
}

void position_overlay(platform::Screen const& screen, platform::Window& window, double height)
{
    auto const monitor = choose_overlay_monitor(screen, window);
    if (!monitor)
        return;
    (void)window.set_position(overlay_position(*monitor, height));
}

}
