// Polls a condition from the calling thread until it holds. The limit only
// bounds a fault (a test waits for what it needs, never for a time), so it
// is generous. The pause between two looks starts at a millisecond and
// grows to 50 ms: a condition that holds soon is seen at once, one that
// takes long is not asked a thousand times. Any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

inline bool wait_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return done();
}

}
