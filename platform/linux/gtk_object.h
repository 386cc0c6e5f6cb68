// RAII owners for GLib, GObject and WebKit handles.
//
// `GObjectPtr<T>` holds one strong reference; `adopt` takes over a
// reference the caller owns (a `_new` result), `retain` adds one. Owners
// are not synchronised; most of what they hold belongs to the main thread.
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <memory>

namespace platform {

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object != nullptr)
            g_object_unref(object);
    }
};

template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template<typename T>
GObjectPtr<T> adopt(T* object)
{
    return GObjectPtr<T>(object);
}

template<typename T>
GObjectPtr<T> retain(T* object)
{
    if (object != nullptr)
        g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(void* pointer) const { g_free(pointer); }
};

using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const
    {
        if (error != nullptr)
            g_error_free(error);
    }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const
    {
        if (bytes != nullptr)
            g_bytes_unref(bytes);
    }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}
