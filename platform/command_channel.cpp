/*
 * Builds two rejection texts; the access check and the command thread share the first, so both
 * word an unknown command alike.
 */
#include "platform/command_channel.h"

#include <fmt/core.h>

namespace platform {

std::string command_not_found_text(std::string_view command)
{
    return fmt::format("command {} not found", command);
}

std::string command_failed_text(std::string_view command, std::string_view exception_text)
{
    return fmt::format("command {} failed: {}", command, exception_text);
}

}
