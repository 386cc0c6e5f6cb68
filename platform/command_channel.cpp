#include "platform/command_channel.h"

#include <fmt/core.h>

namespace platform {

std::string command_not_found_text(std::string_view command)
{
    return fmt::format("command {} not found", command);
}

}
