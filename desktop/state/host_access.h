// host_access: the Host reached for one short look or one change the
// windows need not be shown, without the status emission of `change_host`.
//
// Each takes the Host lock for the one call and lets go before it returns.
// The caller holds no lock that comes after the Host lock in the lock
// order (docs/architecture.md), and the function it passes takes none
// before it. A change made here is not emitted: its caller says in one
// line why the windows need not see it at once. Any thread but the main
// thread, which takes the Host lock only for the first status (see
// docs/architecture.md).
#pragma once

#include "core/error.h"
#include "core/guarded.h"
#include "desktop/records/result.h"
#include "desktop/state/host.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace desktop {

// Answers what `read` answers of the Host as it is, or the poisoned
// lock's error.
template<typename Read>
auto read_host(core::Guarded<Host> const& host, Read&& read) -> Result<std::invoke_result_t<Read, Host const&>, core::Error>
{
    return host.with_locked([&](Host const& current) { return std::forward<Read>(read)(current); });
}

// Runs the change on the Host and answers what it answers, or the
// poisoned lock's error; emits nothing.
template<typename Change>
auto change_host_without_emitting(core::Guarded<Host> const& host, Change&& change) -> Result<std::invoke_result_t<Change, Host&>, core::Error>
{
    return host.with_locked(std::forward<Change>(change));
}

// `refuse_when_busy` with the Host lock taken for it: `unreadable` when
// the lock is poisoned, `refusal` while the Host is busy, nothing
// otherwise.
inline Result<void> refuse_when_host_busy(core::Guarded<Host> const& host, std::string_view unreadable, std::string_view refusal)
{
    auto idle = read_host(host, [&](Host const& current) { return refuse_when_busy(current, refusal); });
    if (!idle)
        return std::unexpected(std::string(unreadable));
    return std::move(*idle);
}

}
