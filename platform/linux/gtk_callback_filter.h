// The noexcept filter every GLib, GTK, WebKit and PortAudio callback goes
// through.
//
// C code cannot unwind a C++ exception: one that escaped a callback would
// end the program. `filter_callback` runs the body, logs an exception with
// the callback's name and answers `fallback` instead. Any thread.
#pragma once

#include <exception>
#include <fmt/core.h>
#include <utility>

namespace platform {

template<typename Result, typename Body>
Result filter_callback(char const* where, Result fallback, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (std::exception const& exception) {
        fmt::print(stderr, "zorvane: {} failed: {}\n", where, exception.what());
    } catch (...) {
        fmt::print(stderr, "zorvane: {} failed\n", where);
    }
    return fallback;
}

template<typename Body>
void filter_callback(char const* where, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (std::exception const& exception) {
        fmt::print(stderr, "zorvane: {} failed: {}\n", where, exception.what());
    } catch (...) {
        fmt::print(stderr, "zorvane: {} failed\n", where);
    }
}

}
