// FlockInstanceLock: the instance lock of a directory, an exclusive flock
// on the file "zorvane-instance.lock" in it.
//
// `try_take` never waits: it answers the held lock, or none when another
// open of the file holds it (another process, or another claim of this
// one). The file is opened close-on-exec, so no child inherits the lock,
// and never through a symbolic link; it is never removed, since a removed
// lock file would let two processes each lock a file of their own. The
// lock goes with the descriptor: when the object goes away, or when the
// process ends however it ends. Any thread.
#pragma once

#include "core/error.h"
#include "core/fd.h"
#include "platform/single_instance.h"

#include <filesystem>
#include <memory>

namespace platform {

inline constexpr char const* kInstanceLockFileName = "zorvane-instance.lock";

class FlockInstanceLock final : public InstanceLock {
public:
    static ErrorOr<std::unique_ptr<FlockInstanceLock>> try_take(std::filesystem::path const& directory);

private:
    explicit FlockInstanceLock(core::Fd file)
        : m_file(std::move(file))
    {
    }

    core::Fd m_file;
};

}
