/*
 * Settling a reply writes to state shared with the recorder, under its mutex, and wakes the
 * threads blocked in `wait`.
 */
#include "platform/fake/fake_shell_reply.h"

namespace platform {

ReplyRecorder::ReplyRecorder()
    : m_state(std::make_shared<State>())
{
}

Reply ReplyRecorder::reply(std::string command)
{
    // The callback shares ownership of the state, so an outcome may still arrive after the
    // recorder is gone.
    return Reply(std::move(command), [state = m_state](ReplyOutcome outcome) {
        std::lock_guard lock(state->mutex);
        state->outcome = std::move(outcome);
        ++state->settle_count;
        state->settled.notify_all();
    });
}

std::optional<ReplyOutcome> ReplyRecorder::outcome() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outcome;
}

std::optional<ReplyOutcome> ReplyRecorder::wait(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    // The predicate is tested before sleeping, so an outcome that is already there returns at
    // once.
    m_state->settled.wait_for(lock, timeout, [&] { return m_state->outcome.has_value(); });
    return m_state->outcome;
}

int ReplyRecorder::settle_count() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->settle_count;
}

}
