// CommandRunner: runs one of the operating system's own commands to its end
// and hands back what it wrote to standard output.
//
// Any thread; the call blocks until the command has ended. A command that
// cannot be started or does not exit successfully gives none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    virtual std::optional<std::string> output_of(std::string_view program, std::vector<std::string> const& arguments) = 0;
};

}
