/*
 * Draws the default window icon at compile time and hands out a reference to that one constant.
 * For each pixel draw_icon tests the rounded square first and the microphone only inside it, so no
 * white pixel falls outside the background. Both shape tests assume a 32-pixel grid.
 */
#include "desktop/startup/build_context.h"

namespace desktop {

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

constexpr Rgba kTransparent { 0, 0, 0, 0 };
constexpr Rgba kBackground { 37, 99, 235, 255 };
constexpr Rgba kMicrophone { 255, 255, 255, 255 };

constexpr bool inside_rounded_square(int x, int y)
{
    constexpr int radius = 7;
    // Clamping to 7..24 finds the nearest corner centre. Pixel (0, 0) clamps to (7, 7), and 49 +
    // 49 = 98 exceeds 49, so it is outside; (7, 0) gives 49 and is inside.
    int const cx = x < radius ? radius : (x > 31 - radius ? 31 - radius : x);
    int const cy = y < radius ? radius : (y > 31 - radius ? 31 - radius : y);
    int const dx = x - cx;
    int const dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// A capsule with a stem and a foot: a microphone, drawn on whole pixels.
constexpr bool inside_microphone(int x, int y)
{
    // Twice the coordinates, so the capsule's centre line falls between
    // pixels 15 and 16.
    int const px = 2 * x + 1;
    int const py = 2 * y + 1;
    int const centre = 32;
    int const half_width = 8;
    int const top = 14;
    int const bottom = 38;
    int const dx = px - centre;
    if (py >= top && py <= bottom && dx * dx <= half_width * half_width)
        return true;
    // The round caps extend the body from rows 7 to 18 out to rows 3 to 22.
    for (int cy : { top, bottom }) {
        int const dy = py - cy;
        if (dx * dx + dy * dy <= half_width * half_width)
            return true;
    }
    // The stem starts right below the capsule's last row, 22, so no gap shows.
    if (x >= 15 && x <= 16 && y >= 23 && y <= 25)
        return true;
    return x >= 11 && x <= 20 && y >= 25 && y <= 26;
}

constexpr DefaultIconPixels draw_icon()
{
    DefaultIconPixels pixels {};
    for (int y = 0; y < kDefaultIconSize; ++y) {
        for (int x = 0; x < kDefaultIconSize; ++x) {
            Rgba colour = kTransparent;
            if (inside_rounded_square(x, y))
                colour = inside_microphone(x, y) ? kMicrophone : kBackground;
            auto const at = static_cast<std::size_t>((y * kDefaultIconSize + x) * 4);
            pixels[at] = colour.r;
            pixels[at + 1] = colour.g;
            pixels[at + 2] = colour.b;
            pixels[at + 3] = colour.a;
        }
    }
    return pixels;
}

constexpr DefaultIconPixels kDefaultIcon = draw_icon();

}

DefaultIconPixels const& default_window_icon()
{
    return kDefaultIcon;
}

}
