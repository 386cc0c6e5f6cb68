/*
 * Calls that change grabs are packed as closures and run one at a time on the thread that owns the
 * X11KeyGrabber, while the caller blocks on a reply channel. Key edges go the other way: the
 * grabber matches them, a channel carries them to the handler thread, and that thread looks up the
 * handler by id just before calling it. Both threads and the callers meet in one shared record,
 * whose mutex guards the registrations, the request queue and the stop and suspend flags. The
 * mutex is free during a grab, a handler call or the wait for a reply.
 */
#include "platform/linux/x11_global_shortcuts.h"

#include "core/channel.h"
#include "core/exception_filter.h"
#include "core/fd.h"
#include "core/sys.h"
#include "platform/accelerator.h"
#include "platform/linux/x11_key_grabber.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <fmt/core.h>

namespace platform {

// Named rather than file-local: `X11GlobalShortcuts::Shared` holds them,
// and a type of a file-local namespace may not be part of a type with
// linkage.
namespace x11_grabs {

using XRequest = std::move_only_function<void(X11KeyGrabber&)>;

struct Registration {
    // Not reused, since `last_id` only grows: a late edge of an unregistered chord cannot reach a
    // handler registered for the same chord afterwards.
    X11GrabId id;
    Chord chord;
    std::shared_ptr<ShortcutHandler const> handler;
};

}

namespace {

core::Error stopped_error()
{
    return core::Error::message(kShortcutServiceStoppedText);
}

}

struct X11GlobalShortcuts::Shared {
    core::Fd wake_read;
    core::Fd wake_write;
    // Written by the handler thread and read by the destructor's assertion on another thread,
    // hence atomic.
    std::atomic<std::thread::id> handler_thread;

    std::mutex mutex;
    // Guarded by `mutex`:
    std::vector<x11_grabs::Registration> registrations;
    std::deque<x11_grabs::XRequest> requests;
    X11GrabId last_id { 0 };
    // Set by the destructor or by the X thread when its loop ends, and never cleared.
    bool stopping { false };
    // Nothing is grabbed while set; changed on the X thread only.
    bool suspended { false };

    void wake()
    {
        // A full pipe already holds a wake-up the X thread has not read.
        (void)core::sys::write(wake_write.get(), "w");
    }

    // Blocks until the X thread answers, so a request must not call this itself: the X thread
    // would wait for its own reply. The stop check and the push share one lock, so no request can
    // slip in after the queue was emptied for the last time.
    template<typename T>
    core::ErrorOr<T> run_on_x_thread(std::move_only_function<core::ErrorOr<T>(X11KeyGrabber&)> work)
    {
        auto [reply, answer] = core::make_reply_channel<core::ErrorOr<T>>();
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return std::unexpected(stopped_error());
            requests.push_back([work = std::move(work), reply = std::move(reply)](X11KeyGrabber& grabber) mutable {
                (void)std::move(reply).send(work(grabber));
            });
        }
        wake();
        // A request the X thread drops unanswered (it was stopping) closes
        // the channel, which ends this wait too.
        auto result = answer.recv();
        if (!result)
            return std::unexpected(stopped_error());
        return std::move(*result);
    }

    // Hands out a shared copy, so the handler can run after the lock is released; null when the id
    // has no entry.
    std::shared_ptr<ShortcutHandler const> handler_of(X11GrabId id)
    {
        std::lock_guard lock(mutex);
        auto found = std::ranges::find_if(registrations, [&](x11_grabs::Registration const& entry) { return entry.id == id; });
        return found != registrations.end() ? found->handler : nullptr;
    }
};

namespace {

// Each wake-up is one byte, and a short or failed read means nothing is left. With 64 bytes
// waiting, the first read fills the buffer, so a second one is needed to find the pipe empty.
void drain_wake_pipe(int fd)
{
    std::array<char, 64> buffer;
    while (true) {
        auto count = core::sys::read(fd, buffer);
        if (!count || *count < buffer.size())
            return;
    }
}

void serve_x_requests(X11GlobalShortcuts::Shared& shared, X11KeyGrabber& grabber, core::Sender<X11MatchedEdge> const& edges)
{
    std::array<pollfd, 2> fds { { { grabber.connection_fd(), POLLIN, 0 }, { shared.wake_read.get(), POLLIN, 0 } } };
    while (true) {
        std::deque<x11_grabs::XRequest> batch;
        bool stopping = false;
        {
            // Held only for the swap: the requests run below lock this same mutex, which is not
            // recursive.
            std::lock_guard lock(shared.mutex);
            batch.swap(shared.requests);
            stopping = shared.stopping;
        }
        // Requests that came in with the stop are dropped unanswered; their
        // callers see the service stopped.
        if (stopping)
            return;
        for (auto& request : batch)
            core::run_logged("global shortcut request", [&] { request(grabber); });

        // Must come before the sleep. While a request waited for the server, Xlib may have moved
        // key events from the socket into its own queue, and poll would not report those.
        grabber.dispatch_pending([&](X11MatchedEdge edge) { edges.send(edge); });
        if (auto ready = core::sys::poll(fds, -1); !ready) {
            fmt::print(stderr, "zorvane: global shortcuts stop: {}\n", ready.error().text());
            return;
        }
        // No wake-up is lost: a request is pushed before its byte is written, so a byte drained
        // here belongs to a request the next swap finds, and a later byte ends the next poll at
        // once.
        if ((fds[1].revents & POLLIN) != 0)
            drain_wake_pipe(shared.wake_read.get());
    }
}

void run_x_thread(X11GlobalShortcuts::Shared& shared, X11KeyGrabber& grabber, core::Sender<X11MatchedEdge> const& edges)
{
    // The grabber was built on the thread that called `start`, and its methods assert their owner.
    grabber.adopt_by_current_thread();
    serve_x_requests(shared, grabber, edges);
    // However the loop ended, nobody may wait for it any more: later calls
    // fail at once, and the waiters of queued requests see their reply
    // channels close when the requests are dropped here.
    std::deque<x11_grabs::XRequest> unanswered;
    // `unanswered` is declared before the lock and so destroyed after it: the callers are released
    // once the mutex is free.
    std::lock_guard lock(shared.mutex);
    shared.stopping = true;
    unanswered.swap(shared.requests);
}

void run_handler_thread(X11GlobalShortcuts::Shared& shared, core::Receiver<X11MatchedEdge>& edges)
{
    shared.handler_thread.store(std::this_thread::get_id());
    while (auto edge = edges.recv()) {
        // Looked up per event: an edge of a chord unregistered meanwhile
        // has no handler any more and is dropped.
        auto handler = shared.handler_of(edge->id);
        // The local pointer keeps the handler alive to the end of its call, even if it unregisters
        // its own chord; that request is served by the X thread, not by this one.
        if (handler)
            core::run_logged("global shortcut handler", [&] { (*handler)(ShortcutEvent { edge->state }); });
    }
}

}

X11GlobalShortcuts::X11GlobalShortcuts(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

core::ErrorOr<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::start(X11GlobalShortcutsOptions const& options)
{
    auto display = TRY(open_x11_display(options.display_name));
    auto grabber = std::make_unique<X11KeyGrabber>(std::move(display));
    // Non-blocking at both ends: `wake` must not hold up a caller on a full pipe, nor the drain
    // sleep on an empty one.
    auto wake = TRY(core::sys::pipe2(O_CLOEXEC | O_NONBLOCK));

    auto shared = std::make_shared<Shared>();
    shared->wake_read = std::move(wake.read_end);
    shared->wake_write = std::move(wake.write_end);
    std::unique_ptr<X11GlobalShortcuts> service(new X11GlobalShortcuts(shared));

    auto [edge_sender, edge_receiver] = core::make_channel<X11MatchedEdge>();
    service->m_handler_thread = TRY(core::start_named_thread("zorvane-shortcut-handler",
        [shared, edges = std::move(edge_receiver)]() mutable { run_handler_thread(*shared, edges); }));
    // The sender lives on the X thread: when that thread ends, the handler
    // thread sees the channel close and ends as well.
    service->m_x_thread = TRY(core::start_named_thread("zorvane-x11-shortcuts",
        [shared, grabber = std::move(grabber), edges = std::move(edge_sender)]() mutable {
            run_x_thread(*shared, *grabber, edges);
            // Destroyed here because the grabber's destructor asserts that it runs on the owning
            // thread.
            grabber.reset();
        }));
    return service;
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    assert(m_shared->handler_thread.load() != std::this_thread::get_id() && "the handler thread cannot wait for itself");
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        // Edges still on their way find no handler.
        m_shared->registrations.clear();
    }
    // Follows the stop flag, so the X thread woken by this byte is sure to see it.
    m_shared->wake();
    // The X thread goes first, since its end closes the channel the handler thread waits on. A
    // thread is not joinable if `start` failed before creating it.
    if (m_x_thread.joinable())
        (void)m_x_thread.join();
    if (m_handler_thread.joinable())
        (void)m_handler_thread.join();
}

core::ErrorOr<void> X11GlobalShortcuts::register_shortcut(std::string_view accelerator, ShortcutHandler handler)
{
    Chord chord = TRY(parse_accelerator(accelerator)).chord();
    auto shared_handler = std::make_shared<ShortcutHandler const>(std::move(handler));
    // A plain pointer is enough, as the X thread running the request holds the record itself.
    return m_shared->run_on_x_thread<void>([shared = m_shared.get(), chord, shared_handler](X11KeyGrabber& grabber) -> core::ErrorOr<void> {
        X11GrabId id = 0;
        bool suspended = false;
        {
            std::lock_guard lock(shared->mutex);
            // The lock is released between this check and the push below, yet no duplicate can get
            // in: entries are added only by requests, and those run one after another on this
            // thread.
            if (std::ranges::any_of(shared->registrations, [&](x11_grabs::Registration const& entry) { return entry.chord == chord; }))
                return std::unexpected(core::Error::message(kShortcutAlreadyRegisteredText));
            id = ++shared->last_id;
            suspended = shared->suspended;
        }
        // A suspended service takes the chord when it resumes.
        if (!suspended)
            TRY(grabber.grab(id, chord));
        std::lock_guard lock(shared->mutex);
        // Added only once the grab has succeeded, so a refused chord leaves no entry. No edge can
        // come too early either, as this same thread dispatches them later.
        shared->registrations.push_back({ id, chord, shared_handler });
        return {};
    });
}

core::ErrorOr<void> X11GlobalShortcuts::unregister_shortcut(std::string_view accelerator)
{
    Chord chord = TRY(parse_accelerator(accelerator)).chord();
    return m_shared->run_on_x_thread<void>([shared = m_shared.get(), chord](X11KeyGrabber& grabber) -> core::ErrorOr<void> {
        X11GrabId id = 0;
        {
            std::lock_guard lock(shared->mutex);
            auto found = std::ranges::find_if(shared->registrations, [&](x11_grabs::Registration const& entry) { return entry.chord == chord; });
            if (found == shared->registrations.end())
                return std::unexpected(core::Error::message(kShortcutNotRegisteredText));
            // The entry goes before the grab, so edges already in the channel find no handler.
            // While suspended there is no grab, and `ungrab` ignores the unknown id.
            id = found->id;
            shared->registrations.erase(found);
        }
        grabber.ungrab(id);
        return {};
    });
}

core::ErrorOr<void> X11GlobalShortcuts::set_suspended(bool suspended)
{
    return m_shared->run_on_x_thread<void>([shared = m_shared.get(), suspended](X11KeyGrabber& grabber) -> core::ErrorOr<void> {
        std::vector<x11_grabs::Registration> registered;
        {
            std::lock_guard lock(shared->mutex);
            // Repeating the current state must do nothing: a second resume would grab each chord
            // again and list its id twice in the grabber.
            if (shared->suspended == suspended)
                return {};
            shared->suspended = suspended;
            registered = shared->registrations;
        }
        if (suspended) {
            for (auto const& entry : registered)
                grabber.ungrab(entry.id);
            return {};
        }
        std::optional<core::Error> first_failure;
        for (auto const& entry : registered) {
            // One refusal does not stop the rest. If the second of three chords is now held by
            // another client, the first and third are grabbed and the caller gets the second's
            // error; that chord stays registered without a grab.
            if (auto grabbed = grabber.grab(entry.id, entry.chord); !grabbed && !first_failure)
                first_failure = std::move(grabbed).error();
        }
        if (first_failure)
            return std::unexpected(std::move(*first_failure));
        return {};
    });
}

// Answers from the list without asking the X thread. A chord counts while suspended too, and text
// that does not parse is reported as not registered.
bool X11GlobalShortcuts::is_registered(std::string_view accelerator)
{
    auto parsed = parse_accelerator(accelerator);
    if (!parsed)
        return false;
    Chord chord = parsed->chord();
    std::lock_guard lock(m_shared->mutex);
    return std::ranges::any_of(m_shared->registrations, [&](x11_grabs::Registration const& entry) { return entry.chord == chord; });
}

}
