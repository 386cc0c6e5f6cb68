// Guarded<T>: a value reachable only while its mutex is held, with a
// poison flag.
//
// A guard released while an exception unwinds through its holder marks the
// lock poisoned for good: the value may be half-changed, so every later
// `lock()` answers an error instead of the guard, and each caller reports
// its own fixed text for "cannot be taken". Nothing here ever stops the
// program. Any thread may lock; the usual mutex rules apply (no recursion,
// respect the documented lock order). `lock()` is const because sharing a
// Guarded is what it is for: the mutex and the value are the shared state.
#pragma once

#include "core/error.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace core {

inline constexpr char const* kPoisonedLockText = "poisoned lock: another task failed inside";

template<typename T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr))
            , m_lock(std::move(other.m_lock))
            , m_exceptions_at_entry(other.m_exceptions_at_entry)
        {
        }
        Guard& operator=(Guard&&) = delete;
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;

        ~Guard()
        {
            if (m_owner != nullptr && std::uncaught_exceptions() > m_exceptions_at_entry)
                m_owner->m_poisoned.store(true, std::memory_order_relaxed);
        }

        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        friend class Guarded;
        Guard(Guarded const& owner, std::unique_lock<std::mutex> lock)
            : m_owner(&owner)
            , m_lock(std::move(lock))
            , m_exceptions_at_entry(std::uncaught_exceptions())
        {
        }

        Guarded const* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_at_entry;
    };

    Guarded()
        requires std::is_default_constructible_v<T>
    = default;

    template<typename... Args>
    explicit Guarded(std::in_place_t, Args&&... args)
        : m_value(std::forward<Args>(args)...)
    {
    }

    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }

    Guarded(Guarded const&) = delete;
    Guarded& operator=(Guarded const&) = delete;

    // Waits for the mutex; a poisoned lock is released again at once.
    [[nodiscard]] ErrorOr<Guard> lock() const
    {
        std::unique_lock lock(m_mutex);
        if (m_poisoned.load(std::memory_order_relaxed))
            return std::unexpected(Error::message(kPoisonedLockText));
        return Guard(*this, std::move(lock));
    }

    // The guard when the mutex is free and not poisoned; none otherwise.
    // Never waits.
    [[nodiscard]] std::optional<Guard> try_lock() const
    {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_poisoned.load(std::memory_order_relaxed))
            return std::nullopt;
        return Guard(*this, std::move(lock));
    }

    // Runs `fn(T&)` under the lock and passes its result back.
    template<typename Fn>
    auto with_locked(Fn&& fn) const -> ErrorOr<std::invoke_result_t<Fn, T&>>
    {
        auto guard = TRY(lock());
        if constexpr (std::is_void_v<std::invoke_result_t<Fn, T&>>) {
            std::forward<Fn>(fn)(*guard);
            return {};
        } else {
            return std::forward<Fn>(fn)(*guard);
        }
    }

    bool is_poisoned() const { return m_poisoned.load(std::memory_order_relaxed); }

    // Marks the lock as if a holder had failed while holding it.
    void poison_for_testing() const
    {
        std::lock_guard lock(m_mutex);
        m_poisoned.store(true, std::memory_order_relaxed);
    }

private:
    mutable std::mutex m_mutex;
    mutable T m_value {};
    mutable std::atomic<bool> m_poisoned { false };
};

}
