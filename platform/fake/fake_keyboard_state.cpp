/*
 * Answers from a countdown of atomics, without a lock.
 */
#include "platform/fake/fake_keyboard_state.h"

namespace platform {

bool FakeKeyboardState::key_held()
{
    ++m_questions;
    if (m_forever.load())
        return true;
    auto held = m_held_for.load();
    // Retried when another thread changed the count, so zero never wraps.
    while (held > 0 && !m_held_for.compare_exchange_weak(held, held - 1)) {
    }
    return held > 0;
}

void FakeKeyboardState::hold_for_testing(std::size_t questions)
{
    m_held_for = questions;
}

void FakeKeyboardState::hold_forever_for_testing()
{
    m_forever = true;
}

}
