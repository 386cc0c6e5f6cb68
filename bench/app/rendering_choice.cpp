// Prints how the application would have WebKit draw on this machine, for
// bench/drawing.sh (which gives the floor the same policy), with what the
// choice was made from and the renderer of an OpenGL context (for naming
// the machine in docs/performance.md), and how long the choice took:
//   gl_renderer=<context renderer> chosen_from=<what the choice saw> choice_ms=<ms> policy=<never|default>
#include "platform/linux/gl_renderer.h"
#include "platform/linux/hardware_acceleration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main()
{
    std::optional<std::string> seen;
    auto const start = std::chrono::steady_clock::now();
    auto const acceleration = platform::choose_hardware_acceleration(
        platform::acceleration_override(std::getenv(platform::kHardwareAccelerationVariable)), [&] {
            seen = platform::query_gl_renderer();
            return seen;
        });
    auto const took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto const context = platform::query_gl_context_renderer();
    std::printf("gl_renderer=%s chosen_from=%s choice_ms=%.1f policy=%s\n", context ? context->c_str() : "none",
        seen ? seen->c_str() : "the variable", took, acceleration == platform::HardwareAcceleration::Off ? "never" : "default");
    return 0;
}
