// Screen: the pointer and the monitors of the display the shell runs on.
//
// Main thread only (asserted in debug builds). All values are physical
// pixels; each monitor says its own scale factor.
#pragma once

#include "core/error.h"
#include "platform/window_geometry.h"

#include <vector>

namespace platform {

using core::Error;
using core::ErrorOr;

class Screen {
public:
    virtual ~Screen() = default;

    virtual ErrorOr<PhysicalPosition> cursor_position() const = 0;
    virtual ErrorOr<std::vector<Monitor>> monitors() const = 0;
    // Fails when the display names no primary monitor.
    virtual ErrorOr<Monitor> primary_monitor() const = 0;
};

}
