/*
 * Settles the drawing choice by case-insensitive text matching. A recognised override decides
 * alone; otherwise the renderer callback runs and its answer is searched for software renderer
 * names. No state is kept between calls.
 */
#include "platform/linux/hardware_acceleration.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {

namespace {

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, hence the unsigned char
    // parameter.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

}

AccelerationOverride acceleration_override(char const* value)
{
    if (value == nullptr)
        return AccelerationOverride::Unset;
    // The whole text must match: "OFF" gives Off, but "off " with a space stays Unset.
    auto const text = lower_ascii(value);
    if (text == "on")
        return AccelerationOverride::On;
    if (text == "off")
        return AccelerationOverride::Off;
    return AccelerationOverride::Unset;
}

bool is_software_renderer(std::string_view gl_renderer)
{
    // Mesa's llvmpipe and softpipe (and its old swrast, and the software
    // device EGL lists), Google's SwiftShader, Apple's and Microsoft's
    // software rasterisers.
    static constexpr std::array kSoftware { "llvmpipe", "softpipe", "swrast", "swiftshader", "software", "microsoft basic render" };
    auto const text = lower_ascii(gl_renderer);
    // Table names must be lower case, like the text: "llvmpipe (LLVM 17)" matches by substring.
    return std::ranges::any_of(kSoftware, [&](char const* name) { return text.find(name) != std::string::npos; });
}

HardwareAcceleration acceleration_for_renderer(std::optional<std::string> const& gl_renderer)
{
    // An empty name is not none: it matches nothing and keeps the default.
    if (!gl_renderer || is_software_renderer(*gl_renderer))
        return HardwareAcceleration::Off;
    return HardwareAcceleration::WebKitDefault;
}

HardwareAcceleration choose_hardware_acceleration(AccelerationOverride override_choice,
    std::function<std::optional<std::string>()> const& gl_renderer)
{
    switch (override_choice) {
    case AccelerationOverride::On:
        return HardwareAcceleration::WebKitDefault;
    case AccelerationOverride::Off:
        return HardwareAcceleration::Off;
    case AccelerationOverride::Unset:
        break;
    }
    // An empty callback would throw here, yet go unnoticed under an override.
    return acceleration_for_renderer(gl_renderer());
}

}
