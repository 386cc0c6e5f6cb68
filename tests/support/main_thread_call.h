// Runs a function on a shell's main thread from a test's driver thread and
// waits for its answer. A missing answer fails the test and gives the
// answer type's default value, so the test goes on to its next check.
#pragma once

#include "core/channel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace test_support {

template<typename Shell, typename Fn>
auto call_on_main_thread(Shell& shell, Fn fn, std::chrono::milliseconds limit) -> decltype(fn())
{
    auto [reply, answer] = core::make_reply_channel<decltype(fn())>();
    auto shared = std::make_shared<decltype(reply)>(std::move(reply));
    shell.main_thread().post([shared, fn] { (void)std::move(*shared).send(fn()); });
    auto got = answer.recv_timeout(limit);
    EXPECT_TRUE(got) << "the main thread did not answer";
    return got ? *got : decltype(fn()) {};
}

}
