// Channels: an unbounded multi-producer, single-consumer queue, and a
// one-shot reply built on it.
//
// `make_channel<T>()` gives a Sender (copyable; every copy is one more
// producer, usable from any thread) and a Receiver (move-only, owned by the
// consuming thread). The channel disconnects like a pipe: once every Sender
// is gone, the Receiver still drains what was sent and then answers
// `Disconnected`; once the Receiver is gone, `send` answers false and drops
// the value. Sending never blocks. `make_reply_channel<T>()` is the same with
// a move-only sender that sends at most once, for "wait for one answer".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace core {

enum class RecvError {
    Empty,        // try_recv: nothing queued yet, senders remain
    Timeout,      // recv_timeout / recv_deadline: nothing arrived in time
    Disconnected, // nothing queued and no sender left
};

constexpr std::string_view recv_error_text(RecvError error)
{
    switch (error) {
    case RecvError::Empty:
        return "receiving on an empty channel";
    case RecvError::Timeout:
        return "timed out waiting on channel";
    case RecvError::Disconnected:
        break;
    }
    return "channel is empty and sending half is closed";
}

template<typename T>
class Receiver;
template<typename T>
class Sender;
template<typename T>
std::pair<Sender<T>, Receiver<T>> make_channel();

namespace detail {

template<typename T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> queue;
    size_t senders { 1 };
    bool receiver_alive { true };
};

}

template<typename T>
class Sender {
public:
    Sender(Sender const& other)
        : m_state(other.m_state)
    {
        if (m_state) {
            std::lock_guard lock(m_state->mutex);
            ++m_state->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept
    {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~Sender() { disconnect(); }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) const
    {
        if (!m_state)
            return false;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->receiver_alive)
                return false;
            m_state->queue.push_back(std::move(value));
        }
        m_state->arrived.notify_one();
        return true;
    }

    // Drops this producer now rather than at destruction.
    void disconnect()
    {
        if (!m_state)
            return;
        bool last = false;
        {
            std::lock_guard lock(m_state->mutex);
            last = --m_state->senders == 0;
        }
        if (last)
            m_state->arrived.notify_all();
        m_state.reset();
    }

private:
    template<typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
class Receiver {
public:
    using Result = std::expected<T, RecvError>;

    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept
    {
        if (this != &other) {
            close();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Receiver(Receiver const&) = delete;
    Receiver& operator=(Receiver const&) = delete;
    ~Receiver() { close(); }

    // Blocks until a value arrives or the channel disconnects.
    Result recv()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->arrived.wait(lock, [&] { return ready(); });
        return take();
    }

    Result recv_deadline(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->arrived.wait_until(lock, deadline, [&] { return ready(); }))
            return std::unexpected(RecvError::Timeout);
        return take();
    }

    Result recv_timeout(std::chrono::steady_clock::duration timeout)
    {
        return recv_deadline(std::chrono::steady_clock::now() + timeout);
    }

    Result try_recv()
    {
        std::lock_guard lock(m_state->mutex);
        if (!ready())
            return std::unexpected(RecvError::Empty);
        return take();
    }

private:
    template<typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state)
        : m_state(std::move(state))
    {
    }

    // Both run with the mutex held.
    bool ready() const { return !m_state->queue.empty() || m_state->senders == 0; }
    Result take()
    {
        if (m_state->queue.empty())
            return std::unexpected(RecvError::Disconnected);
        T value = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        return value;
    }

    void close()
    {
        if (!m_state)
            return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->receiver_alive = false;
            dropped.swap(m_state->queue);
        }
        // `dropped` is destroyed here, outside the lock, in case a value's
        // destructor sends on this channel again.
        m_state.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
std::pair<Sender<T>, Receiver<T>> make_channel()
{
    auto state = std::make_shared<detail::ChannelState<T>>();
    return { Sender<T>(state), Receiver<T>(state) };
}

// The sending half of a one-shot reply: at most one value, then it is spent.
template<typename T>
class ReplySender {
public:
    explicit ReplySender(Sender<T> sender)
        : m_sender(std::move(sender))
    {
    }
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&&) noexcept = default;
    ReplySender(ReplySender const&) = delete;
    ReplySender& operator=(ReplySender const&) = delete;

    // False when the waiting side is gone (or this sender already sent).
    bool send(T value) &&
    {
        if (!m_sender)
            return false;
        bool delivered = m_sender->send(std::move(value));
        m_sender.reset();
        return delivered;
    }

private:
    std::optional<Sender<T>> m_sender;
};

template<typename T>
std::pair<ReplySender<T>, Receiver<T>> make_reply_channel()
{
    auto [sender, receiver] = make_channel<T>();
    return { ReplySender<T>(std::move(sender)), std::move(receiver) };
}

}
