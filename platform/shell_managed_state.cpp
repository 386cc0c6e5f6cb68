#include "platform/shell_managed_state.h"

#include <fmt/core.h>

namespace platform {

std::string ManagedState::missing_text(std::string_view parameter, std::string_view command)
{
    return fmt::format("state not managed for parameter `{}` of command `{}`: the application has not handed it to the shell", parameter, command);
}

}
