/*
 * Closes a held descriptor through sys::close and skips the call when empty.
 */
#include "core/fd.h"

#include "core/sys.h"

namespace core {

void Fd::reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd)
        (void)sys::close(m_fd);
    m_fd = fd;
}

ErrorOr<void> Fd::close()
{
    if (m_fd < 0)
        return {};
    return sys::close(release());
}

}
