// LinuxCommandRunner: the system commands of this system the program asks
// for, which are macOS ones (`ioreg`, the I/O registry).
//
// None of them exists here, and a program that happens to carry the same
// name would be another program, so nothing is started: every command
// answers none. Any thread.
#pragma once

#include "platform/command_runner.h"

namespace platform {

class LinuxCommandRunner final : public CommandRunner {
public:
    std::optional<std::string> output_of(std::string_view program, std::vector<std::string> const& arguments) override;
};

}
