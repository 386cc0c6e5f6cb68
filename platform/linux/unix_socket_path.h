// UnixSocketPath: the address of a socket file in a directory, also when
// the path is longer than a Unix-domain address holds (107 bytes).
//
// A long one names the directory through /proc/self/fd/N, which the kernel
// resolves like the directory itself: the directory is opened for that and
// stays open as long as the value lives. `path` names the same file for
// the calls that take a path (lstat, chmod, unlink). A plain value, used by
// one thread at a time.
#pragma once

#include "core/error.h"
#include "core/fd.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

struct UnixSocketPath {
    sockaddr_un address {};
    socklen_t length { 0 };
    std::string path;
    core::Fd directory; // held for the /proc/self/fd form

    static core::ErrorOr<UnixSocketPath> in(std::filesystem::path const& directory, std::string_view name);
};

}
