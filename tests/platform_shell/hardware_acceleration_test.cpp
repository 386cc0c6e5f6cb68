// How the shell has WebKit draw: the renderer texts that count as software
// OpenGL, the variable that overrides the choice, and that an override
// spares the renderer query.
#include "platform/linux/gl_renderer.h"
#include "platform/linux/hardware_acceleration.h"

#include <gtest/gtest.h>

namespace {

using platform::AccelerationOverride;
using platform::HardwareAcceleration;

TEST(HardwareAcceleration, software_renderers_and_no_opengl_draw_on_the_cpu)
{
    struct Case {
        // No value stands for a system without OpenGL, which is expected to give the same result
        // as a software renderer.
        std::optional<std::string> renderer;
        HardwareAcceleration expected;
    };
    // The software names appear inside longer texts, so a whole-text comparison would not do. The
    // hardware rows limit how loose the match may be: the Radeon text contains "LLVM" yet keeps
    // WebKit's default, so only "llvmpipe" may count, and "Apple M2" differs from "Apple Software
    // Renderer" by more than the vendor.
    Case const cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", HardwareAcceleration::Off },
        { "softpipe", HardwareAcceleration::Off },
        { "Software Rasterizer", HardwareAcceleration::Off },
        { "Mesa X11 swrast", HardwareAcceleration::Off },
        { "Google SwiftShader", HardwareAcceleration::Off },
        { "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", HardwareAcceleration::Off },
        { "Microsoft Basic Render Driver", HardwareAcceleration::Off },
        { "Apple Software Renderer", HardwareAcceleration::Off },
        { platform::kSoftwareDevicesOnly, HardwareAcceleration::Off },
        { std::nullopt, HardwareAcceleration::Off },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", HardwareAcceleration::WebKitDefault },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", HardwareAcceleration::WebKitDefault },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", HardwareAcceleration::WebKitDefault },
        { "virgl (Intel(R) Iris(R) Xe Graphics)", HardwareAcceleration::WebKitDefault },
        { "Apple M2", HardwareAcceleration::WebKitDefault },
    };
    for (auto const& [renderer, expected] : cases)
        EXPECT_EQ(platform::acceleration_for_renderer(renderer), expected) << renderer.value_or("(no OpenGL)");
}

TEST(HardwareAcceleration, the_variable_overrides_the_renderer_in_any_letter_case)
{
    struct Case {
        // Null means the variable is not set, and an empty value has to give the same result.
        char const* value;
        AccelerationOverride expected;
    };
    // Letter case is ignored but the whole value must match: "Off" counts, while " off" with its
    // leading space does not. Unknown words such as "1" or "auto" leave the choice to the renderer
    // and are no error.
    Case const cases[] = {
        { nullptr, AccelerationOverride::Unset },
        { "", AccelerationOverride::Unset },
        { "on", AccelerationOverride::On },
        { "ON", AccelerationOverride::On },
        { "off", AccelerationOverride::Off },
        { "Off", AccelerationOverride::Off },
        { "auto", AccelerationOverride::Unset },
        { "1", AccelerationOverride::Unset },
        { " off", AccelerationOverride::Unset },
    };
    for (auto const& [value, expected] : cases)
        EXPECT_EQ(platform::acceleration_override(value), expected) << (value != nullptr ? value : "(unset)");
}

TEST(HardwareAcceleration, an_override_is_obeyed_without_asking_for_the_renderer)
{
    int asked = 0;
    // Counts its calls, so the test can tell a query that was skipped from one whose answer was
    // ignored.
    auto const software = [&] {
        ++asked;
        return std::optional<std::string>("llvmpipe (LLVM 15.0.6, 256 bits)");
    };
    // Each override is paired with a renderer that would lead to the opposite result: On with
    // llvmpipe, Off with an NVIDIA card. A choice that consulted the renderer would fail on the
    // value as well as on the count.
    EXPECT_EQ(platform::choose_hardware_acceleration(AccelerationOverride::On, software), HardwareAcceleration::WebKitDefault);
    EXPECT_EQ(platform::choose_hardware_acceleration(AccelerationOverride::Off, [&] {
        ++asked;
        return std::optional<std::string>("NVIDIA GeForce RTX 3060/PCIe/SSE2");
    }),
        HardwareAcceleration::Off);
    EXPECT_EQ(asked, 0);
    // Without an override the renderer is asked exactly once, and llvmpipe turns acceleration off.
    EXPECT_EQ(platform::choose_hardware_acceleration(AccelerationOverride::Unset, software), HardwareAcceleration::Off);
    EXPECT_EQ(asked, 1);
}

}
