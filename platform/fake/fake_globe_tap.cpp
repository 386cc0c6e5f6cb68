/*
 * Plays a tap session from state that the fake and its sessions own jointly, all of it guarded by
 * one mutex. Events go from `feed_for_testing` into the queue once a session is attached;
 * `run_for` takes them out, calls the callback and records what came back. The counters `fed` and
 * `handled` tell a waiting test when the two sides have met. The one condition variable serves
 * both directions: new events wake the session, progress wakes the test.
 */
#include "platform/fake/fake_globe_tap.h"

#include "core/thread.h"

#include <thread>

namespace platform {

namespace {

class FakeGlobeTapSession final : public GlobeTapSession {
public:
    FakeGlobeTapSession(std::shared_ptr<FakeGlobeTap::Shared> shared, GlobeTapCallback callback, bool attach_fails)
        : m_shared(std::move(shared))
        , m_callback(std::move(callback))
        , m_attach_fails(attach_fails)
    {
    }

    ~FakeGlobeTapSession() override
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_shared->mutex);
            --m_shared->live;
            m_shared->attached = false;
            // What was fed but never handled goes with the tap.
            m_shared->fed -= m_shared->queue.size();
            m_shared->queue.clear();
            // Copied here and called after the lock is released, since a hook that asks the fake
            // anything takes the same mutex.
            hook = m_shared->on_release;
        }
        m_shared->changed.notify_all();
        if (hook)
            hook();
    }

    core::ErrorOr<void> attach_to_current_run_loop() override
    {
        // A failed attach does not mark the tap attached, so it opens no way for events to be fed.
        if (m_attach_fails)
            return std::unexpected(core::Error::message("no run-loop source"));
        std::lock_guard lock(m_shared->mutex);
        m_shared->attached = true;
        return {};
    }

    void run_for(std::chrono::milliseconds slice) override
    {
        std::deque<GlobeTapEvent> events;
        {
            std::unique_lock lock(m_shared->mutex);
            m_shared->slices.push_back(slice);
            // Returns at once when events are already queued. After a timeout the queue is empty,
            // so the swap yields nothing and the loop below is skipped.
            m_shared->changed.wait_for(lock, slice, [&] { return !m_shared->queue.empty(); });
            // Takes the whole batch; events fed while the callbacks run wait for the next
            // `run_for`.
            events.swap(m_shared->queue);
        }
        for (auto const& event : events) {
            // Called without the lock, so the test can feed or query while the callback is busy.
            auto reply = m_callback(event);
            std::lock_guard lock(m_shared->mutex);
            m_shared->replies.push_back(reply);
            m_shared->callback_threads.push_back(core::current_thread_name());
            // Counted in the same lock hold as the reply and the thread name, so a test that sees
            // the counters meet also finds both records.
            ++m_shared->handled;
        }
        m_shared->changed.notify_all();
    }

private:
    std::shared_ptr<FakeGlobeTap::Shared> m_shared;
    GlobeTapCallback m_callback;
    bool m_attach_fails;
};

}

void FakeGlobeTap::remove_globe_key_for_testing()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->has_globe_key = false;
}

bool FakeGlobeTap::system_has_globe_key() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->has_globe_key;
}

std::unique_ptr<GlobeTapSession> FakeGlobeTap::create(GlobeTapCallback callback)
{
    std::function<void()> hook;
    std::chrono::milliseconds delay {};
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->creates;
        hook = m_shared->on_create;
        delay = m_shared->delay;
    }
    if (hook)
        hook();
    // Sleeps without the lock, which leaves the other methods usable during the delay.
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);

    std::lock_guard lock(m_shared->mutex);
    // The outcome is read only now, so the hook, or a test acting during the delay, can still
    // change it. A refused create counts in `creates` but not in `live`.
    if (m_shared->create == Create::Refused)
        return nullptr;
    // Counts a session whose attach will fail as well; the session's destructor takes it off
    // again.
    ++m_shared->live;
    return std::make_unique<FakeGlobeTapSession>(m_shared, std::move(callback), m_shared->create == Create::AttachFails);
}

void FakeGlobeTap::set_create_for_testing(Create outcome)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->create = outcome;
}

void FakeGlobeTap::delay_create_for_testing(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->delay = delay;
}

void FakeGlobeTap::on_create_for_testing(std::function<void()> hook)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->on_create = std::move(hook);
}

void FakeGlobeTap::on_release_for_testing(std::function<void()> hook)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->on_release = std::move(hook);
}

bool FakeGlobeTap::feed_for_testing(std::vector<GlobeTapEvent> events)
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Tested and queued under one lock, so the session cannot go away in between and leave
        // events behind.
        if (!m_shared->attached)
            return false;
        m_shared->queue.insert(m_shared->queue.end(), events.begin(), events.end());
        m_shared->fed += events.size();
    }
    m_shared->changed.notify_all();
    return true;
}

bool FakeGlobeTap::wait_until_handled_for_testing(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    // True at once when nothing was fed, as 0 equals 0; false when the timeout passes first.
    return m_shared->changed.wait_for(lock, timeout, [&] { return m_shared->handled == m_shared->fed; });
}

std::vector<GlobeTapReply> FakeGlobeTap::replies_for_testing() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->replies;
}

std::vector<std::chrono::milliseconds> FakeGlobeTap::slices_for_testing() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->slices;
}

std::vector<std::string> FakeGlobeTap::callback_threads_for_testing() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->callback_threads;
}

int FakeGlobeTap::creates_for_testing() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->creates;
}

int FakeGlobeTap::live_sessions_for_testing() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->live;
}

}
