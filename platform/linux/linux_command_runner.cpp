/*
 * Ignores both arguments and returns nullopt, so callers must handle missing output.
 */
#include "platform/linux/linux_command_runner.h"

namespace platform {

std::optional<std::string> LinuxCommandRunner::output_of(std::string_view, std::vector<std::string> const&)
{
    return std::nullopt;
}

}
