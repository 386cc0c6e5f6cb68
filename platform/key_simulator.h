// KeySimulator: synthetic key events, for the paste keystroke.
//
// A simulator belongs to the main thread: it is created there (through a
// KeySimulatorFactory, which may fail with a text) and used there only. On
// Linux the paste keystroke is Control+V.
//
// PasteTicket lets a thread that posted the keystroke to the main thread
// and then stopped waiting for it make sure it is never sent later: the
// main-thread task claims the ticket right before sending, the waiter
// claims it when it gives up, and only the first claim wins.
#pragma once

#include "core/channel.h"
#include "core/error.h"
#include "platform/main_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class SimulatedKey {
    Control,
    V,
};

class KeySimulator {
public:
    virtual ~KeySimulator() = default;

    [[nodiscard]] virtual core::ErrorOr<void> key_press(SimulatedKey key) = 0;
    [[nodiscard]] virtual core::ErrorOr<void> key_release(SimulatedKey key) = 0;
    // Press and release.
    [[nodiscard]] virtual core::ErrorOr<void> key_click(SimulatedKey key) = 0;
};

using KeySimulatorFactory = std::function<core::ErrorOr<std::unique_ptr<KeySimulator>>()>;

// Control down, V pressed and released, Control up. Nothing is sent after a
// failed Control press; Control is released even when V failed. The error
// is the first of V's and the release's.
[[nodiscard]] core::ErrorOr<void> send_paste_keystroke(KeySimulator& simulator);

enum class PasteClaim {
    Won,  // this side decides: send the keystroke, or count it abandoned
    Lost, // the other side came first
};

// Shared between the waiting thread and the posted main-thread task; any
// thread.
class PasteTicket {
public:
    // The main-thread task, right before it sends. Lost: abandoned, send
    // nothing.
    PasteClaim claim_for_sending();
    // The waiter, when its wait ran out. Lost: the keystroke is being sent
    // right now, and its result follows.
    PasteClaim claim_for_abandoning();

private:
    enum class State : std::uint8_t {
        Pending,
        Sending,
        Abandoned,
    };
    PasteClaim claim(State to);

    std::atomic<State> m_state { State::Pending };
};

// The body of the posted paste, on the main thread: creates the simulator,
// claims the ticket and sends the keystroke. Empty when the ticket was
// abandoned first: then nothing was sent. The creation comes before the
// claim so that the claim is the last thing before the keys go out.
[[nodiscard]] std::optional<core::ErrorOr<void>> send_paste_keystroke(KeySimulatorFactory const& factory, PasteTicket& ticket);

using PasteReply = core::Receiver<std::optional<core::ErrorOr<void>>>;

// Any thread: posts that body to the main thread and hands back the
// one-shot reply it sends. The waiter picks its own deadline; when it gives
// up it claims the ticket, and a Lost claim means the keystroke is being
// sent right now and its result follows. A main thread that has shut down
// drops the task, which closes the reply without a value.
[[nodiscard]] PasteReply post_paste_keystroke(MainThread& main_thread, KeySimulatorFactory factory, std::shared_ptr<PasteTicket> ticket);

}
