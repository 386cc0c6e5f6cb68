// The repository lock of AppState, reached one way.
//
// `with_repository` runs `fn(JsonRepository&)` on the opened repository
// under the repository lock and answers its result; without one it answers
// what a command body answers: `poisoned_text` when the lock is poisoned,
// the repository's unavailable text when it did not open. Uses that also
// have an answer without a repository (the stored settings or the
// defaults, a snapshot) go through `state.repository_state.with_locked` and
// the helpers of RepositoryState.
//
// `state` is the AppState, or a view of it that holds its
// `repository_state` (commands/command_views.h).
//
// Either way the lock is released when the call returns, so the caller may
// take the Host lock next; only the repository lock is taken, so a holder
// of the Host lock may call it too (the Host lock comes first). Any thread.
#pragma once

#include "desktop/records/result.h"
#include "desktop/repository/json_repository.h"
#include "desktop/state/app_state.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace desktop {

template<typename State, typename Fn>
auto with_repository(State const& state, std::string_view poisoned_text, Fn&& fn) -> std::invoke_result_t<Fn, JsonRepository&>
{
    auto guard = state.repository_state.lock();
    if (!guard)
        return std::unexpected(std::string(poisoned_text));
    auto& current = **guard;
    if (!current.repository)
        return std::unexpected(current.unavailable_text());
    return std::forward<Fn>(fn)(*current.repository);
}

}
