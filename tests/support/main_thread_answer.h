// Runs a function on a shell's main thread from another thread and waits
// for its answer, for drivers that are not Google tests (benchmarks).
// Nothing when the main thread does not answer within the limit (it may
// have shut down); the function may still run later, so it may refer only
// to what outlives the wait. Any thread but the main thread.
#pragma once

#include "core/channel.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace test_support {

template<typename Shell, typename Fn>
auto answer_from_main_thread(Shell& shell, Fn fn, std::chrono::milliseconds limit) -> std::optional<decltype(fn())>
{
    auto [reply, answer] = core::make_reply_channel<decltype(fn())>();
    auto shared = std::make_shared<decltype(reply)>(std::move(reply));
    shell.main_thread().post([shared, fn] { (void)std::move(*shared).send(fn()); });
    auto got = answer.recv_timeout(limit);
    if (!got)
        return std::nullopt;
    return std::move(*got);
}

}
