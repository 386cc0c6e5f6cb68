// SingleInstance: the operating system's part of "one running instance per
// application-data directory".
//
// `claim` takes the directory's instance lock without waiting (creating the
// directory first when it is missing). The lock is held for as long as the
// claim's `lock` lives and is released by the kernel when the process ends,
// however it ends, so a crashed instance never leaves it taken; no child
// process inherits it. Whoever holds the lock also holds the directory's
// activation endpoint: a later start that finds the lock taken asks the
// holder, through `request_activation`, to show its main window, and the
// holder's `ActivationListener` hands each such request from this user to
// its handler. Any thread may call; a claim's parts are used by one thread
// at a time.
#pragma once

#include "core/error.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace platform {

using core::Error;
using core::ErrorOr;

// Held while it lives.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

class ActivationListener {
public:
    virtual ~ActivationListener() = default;

    // Starts answering activation requests on a thread of its own, until the
    // listener goes away; `on_activation` runs on that thread, once for each
    // request that is the fixed message from a process of this user. An error
    // when the endpoint could not be opened (the lock is held all the same)
    // or the thread did not start. Called once.
    virtual ErrorOr<void> serve(std::function<void()> on_activation) = 0;
};

enum class LockHolder {
    ThisProcess,
    AnotherProcess,
};

struct InstanceClaim {
    LockHolder holder { LockHolder::AnotherProcess };
    // Both set when this process holds the lock.
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<ActivationListener> listener;
};

class SingleInstance {
public:
    virtual ~SingleInstance() = default;

    // An error when the lock could be neither taken nor found taken (the
    // directory or its lock file cannot be made, locks are not supported).
    virtual ErrorOr<InstanceClaim> claim(std::filesystem::path const& directory) = 0;
    // Asks the process holding the directory's lock to show its main window.
    // A holder that is still starting gets a moment to open its endpoint.
    virtual ErrorOr<void> request_activation(std::filesystem::path const& directory) = 0;
};

}
