// FakeGlobalShortcuts: the global-shortcut service without a display, for
// tests of the code that registers shortcuts.
//
// Parses and identifies chords like the real service (the same texts for
// parse errors, a chord registered twice, an unknown chord) and records
// every call. A test can mark a chord as held by another program and make
// an unregistration fail, and it delivers key edges with `press_for_testing`
// and `release_for_testing`, which run the handler on the calling thread
// (standing in for the service's handler thread). Any thread; handlers are
// called with no lock held, so they may call the service again.
#pragma once

#include "platform/accelerator.h"
#include "platform/global_shortcuts.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    enum class CallKind {
        Register,
        Unregister,
        IsRegistered,
        Suspend,
        Resume,
    };
    struct Call {
        CallKind kind;
        std::string accelerator;
        bool operator==(Call const&) const = default;
    };

    core::ErrorOr<void> register_shortcut(std::string_view accelerator, ShortcutHandler handler) override;
    core::ErrorOr<void> unregister_shortcut(std::string_view accelerator) override;
    bool is_registered(std::string_view accelerator) override;
    // Suspended, a press or release delivers nothing.
    core::ErrorOr<void> set_suspended(bool suspended) override;
    bool suspended_for_testing() const;

    // Registering this chord fails as if another program had grabbed it.
    void hold_by_other_client_for_testing(std::string_view accelerator);
    // The next unregistration of this chord fails with `text`.
    void fail_next_unregister_for_testing(std::string_view accelerator, std::string text);

    // False when no handler is registered for the chord.
    bool press_for_testing(std::string_view accelerator);
    bool release_for_testing(std::string_view accelerator);

    std::vector<Call> calls_for_testing() const;
    // The accelerator texts as registered, in registration order.
    std::vector<std::string> registered_for_testing() const;

private:
    struct Registration {
        std::string accelerator;
        Chord chord;
        ShortcutHandler handler;
    };
    bool deliver(std::string_view accelerator, ShortcutState state);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<Registration> m_registrations;
    std::vector<Chord> m_held_elsewhere;
    std::vector<std::pair<Chord, std::string>> m_unregister_failures;
    bool m_suspended { false };
};

}
