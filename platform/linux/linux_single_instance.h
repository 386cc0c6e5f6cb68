// LinuxSingleInstance: SingleInstance with an flock on the directory's
// lock file (`FlockInstanceLock`) and a Unix-domain activation endpoint
// beside it (`UnixActivationListener`, `request_activation_at`). Holds no
// state of its own; any thread.
#pragma once

#include "platform/single_instance.h"

namespace platform {

class LinuxSingleInstance final : public SingleInstance {
public:
    ErrorOr<InstanceClaim> claim(std::filesystem::path const& directory) override;
    ErrorOr<void> request_activation(std::filesystem::path const& directory) override;
};

}
