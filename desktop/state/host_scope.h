// HostScope: the Host held for a whole flow that waits while holding it.
//
// `change_host` (status/) takes the lock for one change and emits once. A
// flow that must keep the Host across a wait of its own (a model load, a
// dictation's stop through recognition, refinement and paste, a self
// test) opens its `HostDoor` with a HostScope instead: the lock is held
// from `lock` until the scope goes, and every change the flow makes is
// shown through `apply` (change, then show once) or `emit`, both through
// the door's status sink; a change that a later stage shows goes through
// `change`. The lock order of docs/architecture.md holds: the caller holds
// no lock that comes after the Host lock.
#pragma once

#include "core/error.h"
#include "core/guarded.h"
#include "desktop/records/result.h"
#include "desktop/state/host.h"
#include "desktop/state/host_door.h"
#include "desktop/state/host_status.h"

#include <type_traits>
#include <utility>

namespace platform {
class Shell;
}

namespace desktop {

class HostScope {
public:
    // Waits for the Host lock; a poisoned lock answers its error.
    [[nodiscard]] static Result<HostScope, core::Error> lock(platform::Shell& app, HostDoor const& door)
    {
        auto guard = TRY(door.host.lock());
        return HostScope(app, door.show_status, std::move(guard));
    }

    HostScope(HostScope&&) noexcept = default;
    HostScope& operator=(HostScope&&) = delete;
    HostScope(HostScope const&) = delete;
    HostScope& operator=(HostScope const&) = delete;

    Host& host() const { return *m_guard; }
    Host* operator->() const { return &*m_guard; }
    platform::Shell& app() const { return m_app; }

    // Shows the Host as it is now to every window.
    void emit() const { (void)emit_and_reply(); }
    // `emit`, answering the snapshot it sent (a command's reply).
    HostStatus emit_and_reply() const { return m_show_status(m_app, *m_guard); }

    // Runs the change on the Host, then shows it once; answers what the
    // change answers.
    template<typename Change>
    auto apply(Change&& change) const -> std::invoke_result_t<Change, Host&>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Change, Host&>>) {
            std::forward<Change>(change)(*m_guard);
            emit();
        } else {
            auto answer = std::forward<Change>(change)(*m_guard);
            emit();
            return answer;
        }
    }

    // `apply` for a change that may be refused (one answering a
    // `Result<void>`): a refusal is answered and nothing is shown.
    template<typename Change>
    Result<void> apply_unless_refused(Change&& change) const
    {
        Result<void> answer = std::forward<Change>(change)(*m_guard);
        if (answer)
            emit();
        return answer;
    }

    // Runs the change without showing it: the flow shows it with a later
    // stage (or its caller does).
    template<typename Change>
    auto change(Change&& edit) const -> std::invoke_result_t<Change, Host&>
    {
        return std::forward<Change>(edit)(*m_guard);
    }

private:
    HostScope(platform::Shell& app, HostStatusSink& show_status, core::Guarded<Host>::Guard guard)
        : m_app(app)
        , m_show_status(show_status)
        , m_guard(std::move(guard))
    {
    }

    platform::Shell& m_app;
    HostStatusSink& m_show_status;
    core::Guarded<Host>::Guard m_guard;
};

}
