/*
 * Answers trust questions from a value the test sets and logs each prompt argument in order; one
 * mutex guards both the answer and the log.
 */
#include "platform/fake/fake_accessibility.h"

namespace platform {

bool FakeAccessibility::is_trusted(AccessibilityPrompt prompt)
{
    std::lock_guard lock(m_mutex);
    m_questions.push_back(prompt);
    return m_trust == Trust::Trusted;
}

void FakeAccessibility::set_trust_for_testing(Trust trust)
{
    std::lock_guard lock(m_mutex);
    m_trust = trust;
}

std::vector<AccessibilityPrompt> FakeAccessibility::questions_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

}
