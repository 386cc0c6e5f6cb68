// Runs a function on a shell's main thread from a test's driver thread and
// waits for its answer. A missing answer fails the test and gives the
// answer type's default value, so the test goes on to its next check.
#pragma once

#include "support/main_thread_answer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <utility>

namespace test_support {

template<typename Shell, typename Fn>
auto call_on_main_thread(Shell& shell, Fn fn, std::chrono::milliseconds limit) -> decltype(fn())
{
    auto got = answer_from_main_thread(shell, std::move(fn), limit);
    EXPECT_TRUE(got) << "the main thread did not answer";
    return got ? std::move(*got) : decltype(fn()) {};
}

}
