// ReplyRecorder: catches what a command answers in a headless test.
//
// `reply()` hands out a Reply whose outcome lands here; `wait()` blocks
// until it is settled (from any thread) and answers it. Any thread.
#pragma once

#include "platform/command_channel_reply.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class ReplyRecorder {
public:
    ReplyRecorder();

    Reply reply(std::string command = "test_command");
    std::optional<ReplyOutcome> outcome() const;
    // None when nothing arrived within the time-out.
    std::optional<ReplyOutcome> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable settled;
        std::optional<ReplyOutcome> outcome;
        int settle_count { 0 };
    };
    int settle_count() const;

private:
    std::shared_ptr<State> m_state;
};

}
