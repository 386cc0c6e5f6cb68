/*
 * Builds the socket address for a name in a directory. A full path that fits is used directly;
 * otherwise the directory is opened and named by its descriptor number, and both forms end in the
 * same check and copy.
 */
#include "platform/linux/unix_socket_path.h"

#include "core/sys.h"

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>

namespace platform {

namespace {

core::ErrorOr<UnixSocketPath> with_path(std::string path, core::Fd directory)
{
    UnixSocketPath result;
    // The terminating null needs room too: with Linux's 108 bytes, 107 characters pass and 108
    // fail.
    if (path.size() >= sizeof result.address.sun_path)
        return std::unexpected(core::Error::message(fmt::format("the socket path {} is too long", path)));
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, path.c_str(), path.size() + 1);
    result.length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    result.path = std::move(path);
    result.directory = std::move(directory);
    return result;
}

}

core::ErrorOr<UnixSocketPath> UnixSocketPath::in(std::filesystem::path const& directory, std::string_view name)
{
    auto full = (directory / name).string();
    if (full.size() < sizeof(sockaddr_un::sun_path))
        return with_path(std::move(full), {});
    auto opened = TRY(core::sys::open(directory.string(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto short_form = fmt::format("/proc/self/fd/{}/{}", opened.get(), name);
    return with_path(std::move(short_form), std::move(opened));
}

}
