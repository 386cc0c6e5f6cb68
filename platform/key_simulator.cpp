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
