// GlobeTap: a system event tap that sees the keyboard's events before any
// application does, and may pass, swallow or change each one. The Globe-key
// monitor uses it to take the Globe (Fn) key over.
//
// `create` and everything done with the session it answers happen on one
// thread, the monitor's: the tap lives on that thread's run loop, and the
// callback is called only from inside `run_for` on that thread (a backend
// over a C event tap calls it behind the program's noexcept filter). A
// system without such a tap (Linux) answers no session.
#pragma once

#include "core/error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// One keyboard event as the tap reads it: the event type (10 key down,
// 11 key up, 12 flags changed), the virtual key code and the event flags.
struct GlobeTapEvent {
    std::uint32_t type { 0 };
    std::int64_t key_code { 0 };
    std::uint64_t flags { 0 };

    bool operator==(GlobeTapEvent const&) const = default;
};

// What becomes of the event: passed on unchanged, swallowed, or passed on
// with `flags` in place of its own.
struct GlobeTapReply {
    enum class Kind {
        Pass,
        Swallow,
        PassWithFlags,
    };
    Kind kind { Kind::Pass };
    std::uint64_t flags { 0 };

    bool operator==(GlobeTapReply const&) const = default;
};

using GlobeTapCallback = std::function<GlobeTapReply(GlobeTapEvent const&)>;

// A created tap. Dropping it releases the tap and its run-loop source.
class GlobeTapSession {
public:
    virtual ~GlobeTapSession() = default;

    // Adds the tap to the calling thread's run loop and enables it.
    virtual core::ErrorOr<void> attach_to_current_run_loop() = 0;
    // Runs the calling thread's run loop for at most `slice`; the callback
    // runs inside.
    virtual void run_for(std::chrono::milliseconds slice) = 0;
};

class GlobeTap {
public:
    virtual ~GlobeTap() = default;

    // A tap at the input-device level, at the head, as an active filter of
    // key down, key up and flags changed; none when the system does not
    // allow this process one.
    virtual std::unique_ptr<GlobeTapSession> create(GlobeTapCallback callback) = 0;

    // Whether the system's keyboards have a Globe (Fn) key to take over at
    // all. Where they have none (Linux) no binding can use the key, whatever
    // the process is allowed.
    virtual bool system_has_globe_key() const { return true; }
};

}
