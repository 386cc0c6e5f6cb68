// FakeAccessibility: a trust answer set by the test, with a record of the
// questions (and whether each asked for the prompt). Trusted unless told
// otherwise. Any thread.
#pragma once

#include "platform/accessibility.h"

#include <mutex>
#include <vector>

namespace platform {

class FakeAccessibility final : public Accessibility {
public:
    enum class Trust {
        Trusted,
        NotTrusted,
    };

    bool is_trusted(AccessibilityPrompt prompt) override;

    void set_trust_for_testing(Trust trust);
    std::vector<AccessibilityPrompt> questions_for_testing() const;

private:
    mutable std::mutex m_mutex;
    Trust m_trust { Trust::Trusted };
    std::vector<AccessibilityPrompt> m_questions;
};

}
