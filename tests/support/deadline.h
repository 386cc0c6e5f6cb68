// A deadline the given time from now, for the waits of a test.
#pragma once

#include "core/child_process_io.h"

#include <chrono>

namespace test_support {

inline core::Deadline in(std::chrono::steady_clock::duration wait)
{
    return std::chrono::steady_clock::now() + wait;
}

}
