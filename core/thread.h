// Named threads.
//
// `start_named_thread` starts a thread under one of the system's own names
// ("zorvane-…"). The full name stays readable on that thread through
// `current_thread_name()` (for logs and tests); the operating system gets
// its first 15 bytes, the Linux limit, before the body runs. Every body runs
// behind a noexcept filter: an exception that escapes it is logged to
// standard error with the thread's name, never crosses into the runtime, and
// makes `join()` report the failure. A thread that cannot be created is an
// error value (naming pthread_create), never an abort.
//
// A Thread handle is owned by one thread at a time. A handle still joinable
// when it goes away joins first, so a body can never outlive the objects its
// owner handed it by reference.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <pthread.h>

namespace core {

inline constexpr size_t kLargeThreadStackSize = 8 * 1024 * 1024;

enum class Detached {
    No,
    Yes,
};

struct ThreadOptions {
    size_t stack_size { 0 }; // 0: the system default
    Detached detached { Detached::No };
};

class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;
    ~Thread();

    // False for a detached thread and after `join()`.
    bool joinable() const { return m_state != nullptr; }

    // Waits for the body to end. Fails when the body ended by an exception
    // (the text names the thread and the exception) or the handle is not
    // joinable.
    ErrorOr<void> join();

    struct State;

private:
    friend ErrorOr<Thread> start_named_thread(std::string, std::move_only_function<void()>, ThreadOptions);
    Thread(pthread_t handle, std::shared_ptr<State> state);

    pthread_t m_handle {};
    std::shared_ptr<State> m_state;
};

[[nodiscard]] ErrorOr<Thread> start_named_thread(std::string name, std::move_only_function<void()> body, ThreadOptions options = {});

// The full name given to `start_named_thread`; for other threads the name
// the operating system holds (at most 15 bytes).
std::string current_thread_name();

// The first 15 bytes of `name`: what Linux keeps of a thread name.
std::string os_thread_name(std::string const& name);

}
