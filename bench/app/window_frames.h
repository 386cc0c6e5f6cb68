// Frames of a top-level window as the X server shows them, for the drawing
// benchmarks: finds the window by its exact title and copies its pixels
// through shared memory (MIT-SHM), so a frame costs about a millisecond.
// Used by one thread; needs DISPLAY (the benchmarks run under Xvfb, where
// no window manager reparents or composites the windows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Frame {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row by row

    // Pixels (every fourth of every fourth row) darker than the page's
    // lightest text: 0 for a blank window, hundreds once text is drawn.
    int ink() const;
    // Text on a light page: some ink, but not a window still black all over
    // (what X shows of a window nothing has drawn in yet).
    bool shows_text() const;
    // Cheap identity of the picture, for telling frames apart.
    std::uint64_t hash() const;
    // As a binary PPM file; false when it cannot be written.
    bool save_ppm(std::string const& path) const;
};

class WindowFrames {
public:
    // Null when there is no display or no MIT-SHM.
    static std::unique_ptr<WindowFrames> open();
    ~WindowFrames();

    // True once a viewable top-level window has this exact title; after
    // that, `capture` copies that window.
    bool find(std::string const& title);
    std::optional<Frame> capture();

private:
    struct Impl;
    explicit WindowFrames(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}
