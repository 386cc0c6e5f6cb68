// Fd: the owner of one file descriptor.
//
// Move-only; the descriptor is closed when its owner goes away, unless it was
// released first. Closing through `close()` reports the failure; the
// destructor cannot and ignores it (the descriptor is gone either way on
// Linux). An Fd is not synchronised: one thread uses it at a time, or
// several threads only read `get()` while the owner stays put.
#pragma once

#include "core/error.h"

namespace core {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool is_valid() const { return m_fd >= 0; }
    explicit operator bool() const { return is_valid(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Closes the held descriptor (ignoring a failure) and takes `fd`.
    void reset(int fd = -1);

    // Closes the held descriptor and says whether close(2) failed. The Fd
    // is empty afterwards in both cases.
    ErrorOr<void> close();

private:
    int m_fd { -1 };
};

}
