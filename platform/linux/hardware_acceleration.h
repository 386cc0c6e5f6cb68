// Whether WebKit draws the pages with the GPU (its default) or in software
// on the CPU, chosen from what the machine has.
//
// WebKit's accelerated compositing on a software OpenGL renderer (llvmpipe,
// softpipe, SwiftShader: virtual machines, remote desktops, Xvfb) costs
// seconds of CPU per page drawn, most of it compiling shaders; drawing on
// the CPU directly costs a small part of that. So: a software renderer, or
// no OpenGL at all, turns acceleration off; a real GPU keeps WebKit's
// default. ZORVANE_HARDWARE_ACCELERATION overrides the choice: "on" keeps
// the default, "off" turns it off, whatever the renderer; unset (or any
// other value) lets the renderer decide. Pure functions, any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char const* kHardwareAccelerationVariable = "ZORVANE_HARDWARE_ACCELERATION";

enum class HardwareAcceleration {
    WebKitDefault,
    Off,
};

enum class AccelerationOverride {
    Unset,
    On,
    Off,
};

// The variable's value (null when unset) as an override.
AccelerationOverride acceleration_override(char const* value);

// True for the renderer texts of OpenGL implementations that draw on the CPU.
bool is_software_renderer(std::string_view gl_renderer);

// For a machine whose OpenGL renderer is `gl_renderer` (none: no OpenGL).
HardwareAcceleration acceleration_for_renderer(std::optional<std::string> const& gl_renderer);

// The override's choice, or else the renderer's, which is asked for only
// when there is no override.
HardwareAcceleration choose_hardware_acceleration(AccelerationOverride override_choice,
    std::function<std::optional<std::string>()> const& gl_renderer);

}
