// change_host: the one way a change of the Host is made and shown.
//
// Takes the Host lock, runs the change on the Host and, still holding the
// lock, emits the status once (`emit_status`), so every window sees the
// change whole and in the order the changes were made. The caller holds no
// lock that comes after the Host lock (see docs/architecture.md); the
// change itself may take those (the repository, a refiner's), never an
// earlier one. A poisoned lock runs nothing and emits nothing.
//
// A step that holds the Host lock across a long wait of its own (a model
// load, a dictation's stop) keeps its lock and calls `emit_status` itself.
#pragma once

#include "core/error.h"
#include "core/guarded.h"
#include "desktop/records/result.h"
#include "desktop/state/host.h"
#include "desktop/state/host_status.h"
#include "desktop/status/emit_status.h"

#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {
class Shell;
}

namespace desktop {

// What a change answers when it may find nothing to do: `Kept` emits
// nothing.
enum class HostChange {
    Kept,
    Changed,
};

// Answers the change's own value (a `HostChange`, another value or none),
// or the poisoned lock's error.
template<typename Change>
auto change_host(platform::Shell& app, core::Guarded<Host> const& host, Change&& change)
    -> Result<std::invoke_result_t<Change, Host&>, core::Error>
{
    using Answer = std::invoke_result_t<Change, Host&>;
    auto guard = TRY(host.lock());
    if constexpr (std::is_void_v<Answer>) {
        std::forward<Change>(change)(*guard);
        emit_status(app, *guard);
        return {};
    } else {
        auto result = std::forward<Change>(change)(*guard);
        if constexpr (std::is_same_v<Answer, HostChange>) {
            if (result == HostChange::Kept)
                return result;
        }
        emit_status(app, *guard);
        return result;
    }
}

// `change_host` for a command that answers the status it emitted
// (`emit_status_and_reply`); `refusal` is the answer when the lock is
// poisoned. A change that answers a `Result<void>` may refuse: its
// error is the answer and nothing is emitted.
template<typename Change>
Result<HostStatus> change_host_and_reply(platform::Shell& app, core::Guarded<Host> const& host, std::string_view refusal,
    Change&& change)
{
    using Answer = std::invoke_result_t<Change, Host&>;
    auto guard = host.lock();
    if (!guard)
        return std::unexpected(std::string(refusal));
    if constexpr (std::is_void_v<Answer>) {
        std::forward<Change>(change)(**guard);
    } else {
        static_assert(std::is_same_v<Answer, Result<void>>, "a change answers nothing or a Result<void>");
        if (auto changed = std::forward<Change>(change)(**guard); !changed)
            return std::unexpected(std::move(changed).error());
    }
    return emit_status_and_reply(app, **guard);
}

// Shows the Host as it is, with no change: the first status of a run.
inline Result<void, core::Error> show_host(platform::Shell& app, core::Guarded<Host> const& host)
{
    return change_host(app, host, [](Host&) {});
}

}
