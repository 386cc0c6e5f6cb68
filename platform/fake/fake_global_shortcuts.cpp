/*
 * Keeps registered chords in memory and lets a test play the key edges. Each service call goes
 * into the call log before its accelerator is parsed, so refused calls are logged too.
 * Registrations, held chords and scripted failures are matched by parsed chord, not by text, so
 * two texts that parse to one chord name the same registration. One mutex guards all the state,
 * and handlers run outside it.
 */
#include "platform/fake/fake_global_shortcuts.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// With asserts compiled out, a text that does not parse gives a default Chord instead of reading a
// value that is not there.
Chord chord_for_testing(std::string_view accelerator)
{
    auto parsed = parse_accelerator(accelerator);
    assert(parsed && "a test names chords with accelerators that parse");
    return parsed ? parsed->chord() : Chord {};
}

}

core::ErrorOr<void> FakeGlobalShortcuts::register_shortcut(std::string_view accelerator, ShortcutHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ CallKind::Register, std::string(accelerator) });
    Chord chord = TRY(parse_accelerator(accelerator)).chord();
    // Checked before the chords held elsewhere, so a chord that is on both lists reports the
    // double registration.
    if (std::ranges::any_of(m_registrations, [&](Registration const& entry) { return entry.chord == chord; }))
        return std::unexpected(core::Error::message(kShortcutAlreadyRegisteredText));
    if (std::ranges::find(m_held_elsewhere, chord) != m_held_elsewhere.end())
        return std::unexpected(core::Error::message(kShortcutHeldByOtherClientText));
    m_registrations.push_back({ std::string(accelerator), chord, std::move(handler) });
    return {};
}

core::ErrorOr<void> FakeGlobalShortcuts::unregister_shortcut(std::string_view accelerator)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ CallKind::Unregister, std::string(accelerator) });
    Chord chord = TRY(parse_accelerator(accelerator)).chord();
    // Looked up before the registrations: a scripted failure fires even for a chord nobody
    // registered, and a registered one stays registered. Each entry is used once, so two entries
    // for one chord fail two calls, in the order they were added.
    auto failure = std::ranges::find_if(m_unregister_failures, [&](auto const& entry) { return entry.first == chord; });
    if (failure != m_unregister_failures.end()) {
        // Moved out first, because the erase destroys the entry that holds the text.
        auto text = std::move(failure->second);
        m_unregister_failures.erase(failure);
        return std::unexpected(core::Error::message(std::move(text)));
    }
    auto found = std::ranges::find_if(m_registrations, [&](Registration const& entry) { return entry.chord == chord; });
    if (found == m_registrations.end())
        return std::unexpected(core::Error::message(kShortcutNotRegisteredText));
    m_registrations.erase(found);
    return {};
}

bool FakeGlobalShortcuts::is_registered(std::string_view accelerator)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ CallKind::IsRegistered, std::string(accelerator) });
    auto parsed = parse_accelerator(accelerator);
    // A text that does not parse is simply not registered; the caller gets no error.
    if (!parsed)
        return false;
    return std::ranges::any_of(m_registrations, [&](Registration const& entry) { return entry.chord == parsed->chord(); });
}

core::ErrorOr<void> FakeGlobalShortcuts::set_suspended(bool suspended)
{
    std::lock_guard lock(m_mutex);
    // Logged on each call, even when the state does not change; the accelerator stays empty.
    m_calls.push_back({ suspended ? CallKind::Suspend : CallKind::Resume, std::string() });
    m_suspended = suspended;
    return {};
}

bool FakeGlobalShortcuts::suspended_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void FakeGlobalShortcuts::hold_by_other_client_for_testing(std::string_view accelerator)
{
    std::lock_guard lock(m_mutex);
    m_held_elsewhere.push_back(chord_for_testing(accelerator));
}

void FakeGlobalShortcuts::fail_next_unregister_for_testing(std::string_view accelerator, std::string text)
{
    std::lock_guard lock(m_mutex);
    m_unregister_failures.emplace_back(chord_for_testing(accelerator), std::move(text));
}

bool FakeGlobalShortcuts::deliver(std::string_view accelerator, ShortcutState state)
{
    Chord chord = chord_for_testing(accelerator);
    ShortcutHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::ranges::find_if(m_registrations, [&](Registration const& entry) { return entry.chord == chord; });
        // Suspension also answers false, but the registrations stay, so delivery works again after
        // a resume.
        if (found == m_registrations.end() || m_suspended)
            return false;
        // Copied so that the handler can run after the lock is gone: it may then unregister its
        // own chord, which takes the same mutex and destroys the stored handler.
        handler = found->handler;
    }
    handler(ShortcutEvent { state });
    return true;
}

bool FakeGlobalShortcuts::press_for_testing(std::string_view accelerator)
{
    return deliver(accelerator, ShortcutState::Pressed);
}

bool FakeGlobalShortcuts::release_for_testing(std::string_view accelerator)
{
    return deliver(accelerator, ShortcutState::Released);
}

std::vector<FakeGlobalShortcuts::Call> FakeGlobalShortcuts::calls_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> FakeGlobalShortcuts::registered_for_testing() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (auto const& entry : m_registrations)
        texts.push_back(entry.accelerator);
    return texts;
}

}
