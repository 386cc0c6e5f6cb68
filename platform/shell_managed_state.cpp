#include "platform/shell_managed_state.h"

#include <fmt/core.h>

namespace platform {

ManagedState::~ManagedState()
{
    for (;;) {
        std::shared_ptr<void> value;
        {
            std::lock_guard lock(m_mutex);
            if (m_values.empty())
                return;
            value = std::move(m_values.back().value);
            m_values.pop_back();
        }
        // Outside the lock: what the value's end waits for may look up the
        // others.
        value.reset();
    }
}

std::string ManagedState::missing_text(std::string_view parameter, std::string_view command)
{
    return fmt::format("state not managed for parameter `{}` of command `{}`: the application has not handed it to the shell", parameter, command);
}

}
