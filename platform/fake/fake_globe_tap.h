// FakeGlobeTap: a scripted Globe-key tap for headless tests.
//
// The test decides how the next `create` goes: a session, no tap (as on a
// system that refuses one), a session whose run-loop attach fails, each
// optionally after a delay (a tap that takes longer than the monitor
// waits). Events fed to the live session are handed to the callback inside
// `run_for`, on the thread that created the session, as a real tap hands
// them over; `run_for` waits at most its slice for them. The fake records
// the replies, the slices asked for, the thread the callback ran on, the
// creates and the sessions still alive. Any thread.
#pragma once

#include "platform/globe_tap.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeGlobeTap final : public GlobeTap {
public:
    enum class Create {
        Session,
        Refused,
        AttachFails,
    };

    std::unique_ptr<GlobeTapSession> create(GlobeTapCallback callback) override;

    void set_create_for_testing(Create outcome);
    // The system has no Globe key (as Linux); it has one unless told.
    void remove_globe_key_for_testing();
    bool system_has_globe_key() const override;
    void delay_create_for_testing(std::chrono::milliseconds delay);
    // Run inside `create` (before its outcome) and after a session was
    // released, on the creating thread.
    void on_create_for_testing(std::function<void()> hook);
    void on_release_for_testing(std::function<void()> hook);

    // Queues the events for the live session; false, and nothing queued,
    // when none is attached.
    bool feed_for_testing(std::vector<GlobeTapEvent> events);
    // Waits until every event fed so far went through the callback.
    bool wait_until_handled_for_testing(std::chrono::milliseconds timeout);

    std::vector<GlobeTapReply> replies_for_testing() const;
    std::vector<std::chrono::milliseconds> slices_for_testing() const;
    std::vector<std::string> callback_threads_for_testing() const;
    int creates_for_testing() const;
    int live_sessions_for_testing() const;

    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable changed;
        Create create { Create::Session };
        bool has_globe_key { true };
        std::chrono::milliseconds delay { 0 };
        std::function<void()> on_create;
        std::function<void()> on_release;
        std::deque<GlobeTapEvent> queue;
        size_t fed { 0 };
        size_t handled { 0 };
        bool attached { false };
        std::vector<GlobeTapReply> replies;
        std::vector<std::chrono::milliseconds> slices;
        std::vector<std::string> callback_threads;
        int creates { 0 };
        int live { 0 };
    };

private:
    // Shared with the sessions, which may outlive the fake.
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

}
