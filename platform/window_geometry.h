// Window geometry: sizes, positions and monitors as the shell reports them.
//
// Plain values, usable on any thread. Logical units are what the page lays
// out in; physical pixels are what the X server counts. One logical unit is
// `scale_factor` physical pixels on the monitor a window is on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct LogicalSize {
    double width { 0 };
    double height { 0 };

    bool operator==(LogicalSize const&) const = default;
};

struct PhysicalPosition {
    std::int32_t x { 0 };
    std::int32_t y { 0 };

    bool operator==(PhysicalPosition const&) const = default;
};

struct PhysicalSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };

    bool operator==(PhysicalSize const&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;

    bool contains(PhysicalPosition point) const
    {
        auto const right = std::int64_t(position.x) + size.width;
        auto const bottom = std::int64_t(position.y) + size.height;
        return point.x >= position.x && point.x < right && point.y >= position.y && point.y < bottom;
    }

    bool operator==(PhysicalRect const&) const = default;
};

struct Monitor {
    std::string name;
    // The whole output, and the part of it not covered by panels and docks.
    PhysicalRect geometry;
    PhysicalRect work_area;
    double scale_factor { 1.0 };

    bool operator==(Monitor const&) const = default;
};

}
