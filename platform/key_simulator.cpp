#include "platform/key_simulator.h"

namespace platform {

core::ErrorOr<void> send_paste_keystroke(KeySimulator& simulator)
{
    TRY(simulator.key_press(SimulatedKey::Control));
    auto clicked = simulator.key_click(SimulatedKey::V);
    // A Control left down would turn the user's next keys into shortcuts.
    auto released = simulator.key_release(SimulatedKey::Control);
    if (!clicked)
        return clicked;
    return released;
}

std::optional<core::ErrorOr<void>> send_paste_keystroke(KeySimulatorFactory const& factory, PasteTicket& ticket)
{
    auto simulator = factory();
    if (ticket.claim_for_sending() == PasteClaim::Lost)
        return std::nullopt;
    if (!simulator)
        return std::unexpected(std::move(simulator).error());
    return send_paste_keystroke(**simulator);
}

PasteReply post_paste_keystroke(MainThread& main_thread, KeySimulatorFactory factory, std::shared_ptr<PasteTicket> ticket)
{
    auto [reply, result] = core::make_reply_channel<std::optional<core::ErrorOr<void>>>();
    // MainThread takes copyable tasks; the reply is move-only.
    auto shared_reply = std::make_shared<decltype(reply)>(std::move(reply));
    main_thread.post([factory = std::move(factory), ticket = std::move(ticket), shared_reply] {
        // A waiter that is gone no longer wants the result.
        (void)std::move(*shared_reply).send(send_paste_keystroke(factory, *ticket));
    });
    return std::move(result);
}

PasteClaim PasteTicket::claim(State to)
{
    State expected = State::Pending;
    if (m_state.compare_exchange_strong(expected, to, std::memory_order_acq_rel))
        return PasteClaim::Won;
    return PasteClaim::Lost;
}

PasteClaim PasteTicket::claim_for_sending()
{
    return claim(State::Sending);
}

PasteClaim PasteTicket::claim_for_abandoning()
{
    return claim(State::Abandoned);
}

}
