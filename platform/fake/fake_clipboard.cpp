/*
 * Logs each write, then either applies it at once or parks it with its callback until release. The
 * lock is dropped before `done` runs, so a completion may call the clipboard again.
 */
#include "platform/fake/fake_clipboard.h"

namespace platform {

// Takes the lock itself, so callers must not hold it. A failure leaves the earlier text in place.
core::ErrorOr<void> FakeClipboard::apply(std::string const& text)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return std::unexpected(core::Error::message(*m_failure));
    m_text = text;
    return {};
}

void FakeClipboard::write_text(std::string text, ClipboardDone done)
{
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back(text);
        if (m_holding) {
            m_held.push_back({ std::move(text), std::move(done) });
            return;
        }
    }
    done(apply(text));
}

void FakeClipboard::fail_writes_for_testing(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(text);
}

void FakeClipboard::hold_writes_for_testing()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

// Held writes are applied now, not when they were made, so a failure set while they waited makes
// them fail too.
void FakeClipboard::release_held_writes_for_testing()
{
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        held.swap(m_held);
    }
    for (auto& write : held)
        write.done(apply(write.text));
}

std::optional<std::string> FakeClipboard::text_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

std::vector<std::string> FakeClipboard::writes_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

}
