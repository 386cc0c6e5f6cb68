// For a call that a fault would keep waiting forever (on a reply held back,
// on an output a descendant keeps open): the call runs in a thread of its
// own and the test waits for it to end. Nothing in the test frees it, so
// ending at all is what the test shows; the limit only turns a fault into
// a failure instead of a hung run, so it is generous. When the limit
// passes, `release` frees the call (lets the reply go, ends the process
// that holds it) and the call is waited for, so it never outlives what it
// uses. Used by one thread.
#pragma once

#include <chrono>
#include <functional>
#include <future>

namespace test_support {

inline bool ends_by_itself(std::function<void()> const& call, std::function<void()> const& release,
    std::chrono::seconds limit = std::chrono::seconds(180))
{
    auto running = std::async(std::launch::async, call);
    bool const ended = running.wait_for(limit) == std::future_status::ready;
    if (!ended)
        release();
    running.get();
    return ended;
}

}
