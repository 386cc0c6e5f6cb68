#include "core/error.h"

#include <cstring>

namespace core {

std::string Error::text() const
{
    if (!is_errno())
        return m_message;
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    char const* description = strerror_r(m_code, buffer, sizeof buffer);
    if (m_syscall.empty())
        return description;
    return m_syscall + ": " + description;
}

}
