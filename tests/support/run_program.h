// run_program: a program started with an argument list (no shell between),
// its input from /dev/null and its output as the caller asks; answers
// whether it exited with 0. For tests and benchmarks that drive a helper
// script or another copy of themselves. Any thread.
#pragma once

#include "core/child_process.h"

#include <string>
#include <vector>

namespace test_support {

inline bool run_program(std::string program, std::vector<std::string> arguments, core::Stdio output = core::Stdio::Inherited)
{
    auto child = core::ChildProcess::spawn({
        .program = std::move(program),
        .arguments = std::move(arguments),
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = output,
        .stderr_mode = core::Stdio::Inherited,
    });
    if (!child)
        return false;
    auto status = child->wait();
    return status && status->success();
}

}
