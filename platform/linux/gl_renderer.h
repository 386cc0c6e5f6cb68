// What OpenGL the machine draws with, as WebKit's web process would find
// it: the GL_RENDERER text of an OpenGL ES context on EGL's surfaceless
// platform (Mesa picks the GPU's render node there, or llvmpipe when there
// is none), else on the first EGL device, else on EGL's default display.
//
// Making that context loads the driver, which for llvmpipe means all of
// LLVM: about 0.3 s of CPU. So `query_gl_renderer` first asks EGL for its
// devices, which loads no driver: when it lists devices and every one is
// Mesa's software device, there is no GPU to ask, and the answer is
// kSoftwareDevicesOnly. Only when a GPU's device is listed (or the list
// cannot be had) is the context made; a GPU's driver makes it quickly, and
// it still tells a virtual GPU that falls back to llvmpipe.
//
// Any thread may call the queries. `GlRendererQuery` runs one on a thread
// of its own ("zorvane-gl-renderer") so the start-up can do other work
// meanwhile; `wait` is for the one thread that owns the query.
#pragma once

#include "core/thread.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

inline constexpr char const* kSoftwareDevicesOnly = "Mesa software device (EGL_MESA_device_software)";

// The context's renderer text; none when no EGL display, context or
// renderer text could be had.
std::optional<std::string> query_gl_context_renderer();
// kSoftwareDevicesOnly, or else `query_gl_context_renderer()`.
std::optional<std::string> query_gl_renderer();

class GlRendererQuery {
public:
    // Starts the query; when no thread can be started, `wait` runs it.
    static GlRendererQuery start();

    GlRendererQuery(GlRendererQuery&&) = default;
    GlRendererQuery& operator=(GlRendererQuery&&) = default;
    ~GlRendererQuery() = default;

    // The renderer, once; later calls answer the same.
    std::optional<std::string> const& wait();

private:
    struct Result {
        std::optional<std::string> renderer;
    };

    GlRendererQuery() = default;

    std::shared_ptr<Result> m_result { std::make_shared<Result>() };
    core::Thread m_thread;
    bool m_started { false };
    bool m_done { false };
};

}
