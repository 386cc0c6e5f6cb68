// FakeCommandRunner: system commands for headless tests. Every command
// answers the output the test set (none at first: the command cannot be
// run), and each call is recorded with its arguments. Any thread.
#pragma once

#include "platform/command_runner.h"

#include <mutex>

namespace platform {

class FakeCommandRunner final : public CommandRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;

        bool operator==(Call const&) const = default;
    };

    std::optional<std::string> output_of(std::string_view program, std::vector<std::string> const& arguments) override;

    void set_output_for_testing(std::optional<std::string> output);
    std::vector<Call> calls_for_testing() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_output;
    std::vector<Call> m_calls;
};

}
