// FakeKeyboardState: keys held for as many questions as the test says
// (or for good), with a count of the questions. Nothing held unless told
// otherwise. Any thread.
#pragma once

#include "platform/keyboard_state.h"

#include <atomic>
#include <cstddef>

namespace platform {

class FakeKeyboardState final : public KeyboardState {
public:
    bool key_held() override;

    // Held for the next `questions` questions, then let go.
    void hold_for_testing(std::size_t questions);
    void hold_forever_for_testing();
    std::size_t questions_for_testing() const { return m_questions.load(); }

private:
    std::atomic<std::size_t> m_held_for { 0 };
    std::atomic<bool> m_forever { false };
    std::atomic<std::size_t> m_questions { 0 };
};

}
