// Running a function on the main thread and waiting for its answer, for
// work off the main thread that needs a result only the main thread can
// give (a window operation's outcome).
//
// Never call it while holding a lock the main thread may take. On the main
// thread itself the function runs at once. When no answer comes within
// `wait` (a busy or ending loop, a task dropped at shutdown), the result is
// an error; a task that runs later still runs, but its answer is dropped.
#pragma once

#include "core/channel.h"
#include "core/error.h"
#include "platform/main_thread.h"

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

template<typename Fn>
auto call_on_main_thread(MainThread& main_thread, std::chrono::milliseconds wait, Fn fn) -> core::ErrorOr<std::invoke_result_t<Fn&>>
{
    using Result = std::invoke_result_t<Fn&>;
    if (main_thread.is_main_thread())
        return fn();
    auto [reply, answer] = core::make_reply_channel<Result>();
    auto shared = std::make_shared<decltype(reply)>(std::move(reply));
    main_thread.post([shared, fn = std::move(fn)]() mutable { (void)std::move(*shared).send(fn()); });
    auto got = answer.recv_timeout(wait);
    if (!got)
        return std::unexpected(core::Error::message(std::string(core::recv_error_text(got.error()))));
    return std::move(*got);
}

}
