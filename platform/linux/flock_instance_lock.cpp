/*
 * Takes a directory's lock without waiting and tells three outcomes apart: the lock, null, or an
 * error.
 */
#include "platform/linux/flock_instance_lock.h"

#include "core/sys.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

ErrorOr<std::unique_ptr<FlockInstanceLock>> FlockInstanceLock::try_take(std::filesystem::path const& directory)
{
    auto file = TRY(core::sys::open((directory / kInstanceLockFileName).string(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (auto locked = core::sys::flock(file.get(), LOCK_EX | LOCK_NB); !locked) {
        // A lock held elsewhere is an expected answer, not a failure, so it comes back as null
        // instead of an error.
        if (locked.error().code() == EWOULDBLOCK)
            return nullptr;
        return std::unexpected(locked.error());
    }
    return std::unique_ptr<FlockInstanceLock>(new FlockInstanceLock(std::move(file)));
}

}
