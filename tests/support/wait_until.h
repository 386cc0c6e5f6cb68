// Polls a condition from the calling thread until it holds. The limit only
// bounds a fault (a test waits for what it needs, never for a time), so it
// is generous. Any thread.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

inline bool wait_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}
