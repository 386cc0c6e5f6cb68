/*
 * Decides which process owns a directory by taking its lock, and gives the owner an endpoint
 * through which later processes can ask it to come forward.
 */
#include "platform/linux/linux_single_instance.h"

#include "platform/linux/flock_instance_lock.h"
#include "platform/linux/unix_activation.h"

#include <system_error>

namespace platform {

ErrorOr<InstanceClaim> LinuxSingleInstance::claim(std::filesystem::path const& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return std::unexpected(Error::from_syscall("mkdir", error.value()));
    // A failure to try returns the error; an empty lock means another process holds it.
    auto lock = TRY(FlockInstanceLock::try_take(directory));
    if (!lock)
        return InstanceClaim { .holder = LockHolder::AnotherProcess };
    // Opened only under the lock, since open() deletes a leftover socket file.
    return InstanceClaim {
        .holder = LockHolder::ThisProcess,
        .lock = std::move(lock),
        .listener = UnixActivationListener::open(directory),
    };
}

ErrorOr<void> LinuxSingleInstance::request_activation(std::filesystem::path const& directory)
{
    return request_activation_at(directory);
}

}
