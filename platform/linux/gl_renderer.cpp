/*
 * Finds out which OpenGL renderer EGL gives this process, or that EGL lists software devices only.
 * query_gl_renderer asks the device list first and creates a context only when that list does not
 * settle it; query_gl_context_renderer then tries up to three displays until renderer_of gets a
 * name from one. GlRendererQuery runs this on its own thread between start and wait, sharing the
 * result through m_result; if the thread cannot start, wait does the query itself.
 */
#include "platform/linux/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;
using GlGetString = unsigned char const* (*)(unsigned);

// Whole words are compared, since one extension name can begin another: "EGL_EXT_device_query"
// must not match "EGL_EXT_device_query_name". In "A BC" words are read at 0 and 2, then at becomes
// 5, which ends the loop.
bool has_extension(char const* extensions, std::string_view name)
{
    if (extensions == nullptr)
        return false;
    std::string_view list(extensions);
    for (std::size_t at = 0; at < list.size();) {
        auto const end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == name)
            return true;
        at = end + 1;
    }
    return false;
}

// Initialises `display`, reads the renderer of a small OpenGL ES context
// and leaves the display terminated again.
std::optional<std::string> renderer_of(EGLDisplay display)
{
    if (display == EGL_NO_DISPLAY)
        return std::nullopt;
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
        return std::nullopt;
    std::optional<std::string> renderer;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLint const config_attributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE };
    EGLint const context_attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLint const surface_attributes[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
    EGLConfig config {};
    EGLint configs = 0;
    // eglChooseConfig can succeed with no match, so the count is checked as well; context and
    // surface then keep their empty values and the steps below are skipped.
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE && eglChooseConfig(display, config_attributes, &config, 1, &configs) == EGL_TRUE
        && configs > 0) {
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
        surface = eglCreatePbufferSurface(display, config, surface_attributes);
    }
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
        auto get_string = reinterpret_cast<GlGetString>(eglGetProcAddress("glGetString"));
        // The text belongs to the GL side, so it is copied into renderer before the context goes.
        if (auto const* text = get_string != nullptr ? get_string(kGlRenderer) : nullptr; text != nullptr && *text != '\0')
            renderer = reinterpret_cast<char const*>(text);
        // The destroy calls would only mark a current context or surface for deletion, so both are
        // unbound first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    eglTerminate(display);
    return renderer;
}

EGLDisplay platform_display(EGLenum platform, void* native)
{
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return get_display != nullptr ? get_display(platform, native, nullptr) : EGL_NO_DISPLAY;
}

EGLDisplay first_device_display(char const* client_extensions)
{
    if (!has_extension(client_extensions, "EGL_EXT_platform_device"))
        return EGL_NO_DISPLAY;
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device {};
    EGLint count = 0;
    // Room for one device is enough, as only the first is used.
    if (query_devices == nullptr || query_devices(1, &device, &count) != EGL_TRUE || count < 1)
        return EGL_NO_DISPLAY;
    return platform_display(EGL_PLATFORM_DEVICE_EXT, device);
}

// Whether EGL lists devices and all of them draw in software.
bool only_software_devices(char const* client_extensions)
{
    if (!has_extension(client_extensions, "EGL_EXT_device_enumeration") || !has_extension(client_extensions, "EGL_EXT_device_query"))
        return false;
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    EGLDeviceEXT devices[16] {};
    EGLint count = 0;
    // Each doubtful case answers false, which sends query_gl_renderer on to a real context.
    if (query_devices == nullptr || query_string == nullptr || query_devices(16, devices, &count) != EGL_TRUE || count < 1)
        return false;
    for (EGLint i = 0; i < count; ++i) {
        // One device without the software mark settles it; a null extension string counts as
        // unmarked.
        if (!has_extension(query_string(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            return false;
    }
    return true;
}

}

std::optional<std::string> query_gl_renderer()
{
    if (only_software_devices(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS)))
        return kSoftwareDevicesOnly;
    return query_gl_context_renderer();
}

std::optional<std::string> query_gl_context_renderer()
{
    char const* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::optional<std::string> renderer;
    // A later display is tried only while renderer is empty; a display that cannot be had arrives
    // as EGL_NO_DISPLAY and gives none.
    if (has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
        renderer = renderer_of(platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY));
    if (!renderer)
        renderer = renderer_of(first_device_display(client_extensions));
    if (!renderer)
        renderer = renderer_of(eglGetDisplay(EGL_DEFAULT_DISPLAY));
    // Drops the state EGL keeps for the calling thread, including the API bound in renderer_of.
    eglReleaseThread();
    return renderer;
}

GlRendererQuery GlRendererQuery::start()
{
    GlRendererQuery query;
    // The thread holds its own copy of the result pointer, not the query's address, because the
    // query is returned by value and may be moved while the thread runs.
    auto thread = core::start_named_thread("zorvane-gl-renderer", [result = query.m_result] { result->renderer = query_gl_renderer(); });
    if (thread) {
        query.m_thread = std::move(*thread);
        query.m_started = true;
    }
    return query;
}

std::optional<std::string> const& GlRendererQuery::wait()
{
    // Joining makes the thread's write visible before the result is read; m_done keeps a second
    // call from joining or querying again.
    if (!m_done) {
        if (m_started)
            (void)m_thread.join(); // a failed body leaves no renderer: drawn as without GL
        else
            m_result->renderer = query_gl_renderer();
        m_done = true;
    }
    return m_result->renderer;
}

}
