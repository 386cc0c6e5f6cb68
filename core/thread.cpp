/*
 * Starts pthreads that carry a full name and report an escaped exception through join. The starter
 * and the new thread share one State by reference count, so it lives until both have let go, also
 * when a detached thread has no handle. The thread writes the failure text before it ends, and
 * join reads it only after pthread_join, so the field needs no lock.
 */
#include "core/thread.h"

#include "core/exception_filter.h"
#include "core/sys.h"

#include <fmt/core.h>
#include <utility>

namespace core {

struct Thread::State {
    std::string name;
    std::move_only_function<void()> body;
    // Set by the thread before it ends; read only after pthread_join.
    std::string failure;
};

namespace {

// Stays empty on threads not started here, which makes current_thread_name ask the system instead.
thread_local std::string t_thread_name;

void* thread_entry(void* argument)
{
    // Takes the reference out of its heap box and frees the box; from here this thread owns both.
    std::shared_ptr<Thread::State> state = std::move(*static_cast<std::shared_ptr<Thread::State>*>(argument));
    delete static_cast<std::shared_ptr<Thread::State>*>(argument);

    t_thread_name = state->name;
    // A name the system refuses only makes /proc less helpful; the thread
    // still does its work.
    (void)sys::pthread_setname_np(pthread_self(), os_thread_name(state->name).c_str());

    filter_exceptions([&] { state->body(); }, [&](std::string const& text) {
        state->failure = fmt::format("thread {} ended by an exception: {}", state->name, text);
        fmt::print(stderr, "zorvane: {}\n", state->failure);
    });
    state->body = nullptr; // release what the body captured on this thread
    return nullptr;
}

// Destroys the attributes on every return path, but only once their init has succeeded.
class AttributesOwner {
public:
    pthread_attr_t attributes {};
    bool initialised { false };
    ~AttributesOwner()
    {
        if (initialised)
            sys::pthread_attr_destroy(attributes);
    }
};

}

std::string os_thread_name(std::string const& name)
{
    // Linux refuses a longer name outright instead of cutting it.
    return name.substr(0, 15);
}

std::string current_thread_name()
{
    if (!t_thread_name.empty())
        return t_thread_name;
    return sys::pthread_getname_np(pthread_self()).value_or(std::string());
}

Thread::Thread(pthread_t handle, std::shared_ptr<State> state)
    : m_handle(handle)
    , m_state(std::move(state))
{
}

Thread::Thread(Thread&& other) noexcept
    : m_handle(other.m_handle)
    , m_state(std::move(other.m_state))
{
}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        // The old thread is joined before its handle is overwritten; its failure is dropped, as
        // there is no way to return it.
        if (joinable())
            (void)join();
        m_handle = other.m_handle;
        m_state = std::move(other.m_state);
    }
    return *this;
}

Thread::~Thread()
{
    if (joinable())
        (void)join();
}

ErrorOr<void> Thread::join()
{
    if (!joinable())
        return std::unexpected(Error::message("thread is not joinable"));
    // Emptying m_state first makes the handle unjoinable even if pthread_join fails, so the
    // destructor won't join again.
    std::shared_ptr<State> state = std::move(m_state);
    TRY(sys::pthread_join(m_handle));
    if (!state->failure.empty())
        return std::unexpected(Error::message(state->failure));
    return {};
}

ErrorOr<Thread> start_named_thread(std::string name, std::move_only_function<void()> body, ThreadOptions options)
{
    AttributesOwner owner;
    TRY(sys::pthread_attr_init(owner.attributes));
    owner.initialised = true;
    if (options.stack_size != 0)
        TRY(sys::pthread_attr_setstacksize(owner.attributes, options.stack_size));
    if (options.detached == Detached::Yes)
        TRY(sys::pthread_attr_setdetachstate(owner.attributes, PTHREAD_CREATE_DETACHED));

    auto state = std::make_shared<Thread::State>();
    state->name = std::move(name);
    state->body = std::move(body);

    // pthread_create passes a single pointer, so the reference travels in a heap box. The new
    // thread deletes it; if none starts, it is deleted here.
    auto* argument = new std::shared_ptr<Thread::State>(state);
    auto handle = sys::pthread_create(owner.attributes, thread_entry, argument);
    if (!handle) {
        delete argument;
        return std::unexpected(handle.error());
    }
    if (options.detached == Detached::Yes)
        return Thread();
    return Thread(*handle, std::move(state));
}

}
