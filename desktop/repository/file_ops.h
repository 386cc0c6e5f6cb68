// FileOps: the file-system steps of the data file, behind one seam.
//
// The repository reaches the disk only through this interface, so tests can
// make any single step fail with a chosen errno (tests run as root, where
// permissions cannot provoke failures). `system_file_ops()` is the real
// thing over core::sys; it is stateless and any thread may use it. Every
// failure is a core::Error that carries the errno of the call.
#pragma once

#include "core/error.h"
#include "core/fd.h"
#include "desktop/records/result.h"

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace desktop {

class FileOps {
public:
    virtual ~FileOps() = default;

    // One directory level; an existing entry fails with EEXIST.
    virtual Result<void, core::Error> make_directory(std::string const& path, mode_t mode) = 0;
    // Follows symbolic links.
    virtual Result<struct stat, core::Error> status(std::string const& path) = 0;
    // The whole file as UTF-8 text; other bytes are refused.
    virtual Result<std::string, core::Error> read_text(std::string const& path) = 0;
    // Write-only, close-on-exec, refusing a path that exists already.
    virtual Result<core::Fd, core::Error> create_exclusive(std::string const& path, mode_t mode) = 0;
    virtual Result<void, core::Error> write_all(int fd, std::string_view data) = 0;
    // Data and metadata reach the storage device before this returns.
    virtual Result<void, core::Error> full_flush(int fd) = 0;
    virtual Result<void, core::Error> close(core::Fd fd) = 0;
    virtual Result<void, core::Error> rename(std::string const& from, std::string const& to) = 0;
    // Makes a rename inside the directory durable.
    virtual Result<void, core::Error> flush_directory(std::string const& path) = 0;
    virtual Result<void, core::Error> remove(std::string const& path) = 0;
    // Where a file written at `path` really belongs: `path` itself unless
    // it is a symbolic link, else the absolute path the links lead to, all
    // of them followed. A loop of links (ELOOP) or a link that leads
    // nowhere (ENOENT) fails.
    virtual Result<std::string, core::Error> resolve_links(std::string const& path) = 0;
    // Whether this process may create and rename files in the directory,
    // as the permissions and the mount say (EACCES, EPERM, EROFS when not).
    virtual Result<void, core::Error> check_writable(std::string const& directory) = 0;
};

FileOps& system_file_ops();

// Creates `path` and its missing parents with `mode`; an existing
// directory is no failure, an existing non-directory fails with EEXIST.
Result<void, core::Error> create_directories(FileOps& ops, std::string const& path, mode_t mode);

}
