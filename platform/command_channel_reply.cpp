#include "platform/command_channel_reply.h"

#include "core/exception_filter.h"

#include <cassert>
#include <fmt/core.h>
#include <utility>

namespace platform {

Reply::Reply(std::string command, ReplySink sink)
    : m_command(std::move(command))
    , m_sink(std::move(sink))
{
}

// A moved-from move_only_function is not promised to be empty; exchange
// makes sure the old handle can no longer settle.
Reply::Reply(Reply&& other) noexcept
    : m_command(std::move(other.m_command))
    , m_sink(std::exchange(other.m_sink, nullptr))
{
}

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        reject_if_pending();
        m_command = std::move(other.m_command);
        m_sink = std::exchange(other.m_sink, nullptr);
    }
    return *this;
}

Reply::~Reply()
{
    reject_if_pending();
}

void Reply::resolve(PageJson value) &&
{
    std::move(*this).settle(std::move(value));
}

void Reply::reject(std::string text) &&
{
    std::move(*this).settle(std::unexpected(std::move(text)));
}

void Reply::settle(ReplyOutcome outcome) &&
{
    assert(is_pending() && "a reply is settled once");
    if (!m_sink)
        return;
    auto sink = std::exchange(m_sink, nullptr);
    sink(std::move(outcome));
}

std::string Reply::dropped_text(std::string_view command)
{
    return fmt::format("command {} ended without a reply", command);
}

void Reply::reject_if_pending() noexcept
{
    if (!m_sink)
        return;
    auto sink = std::exchange(m_sink, nullptr);
    // A destructor cannot report a failure here; the page's call stays open.
    core::run_logged("rejecting a dropped reply", [&] { sink(std::unexpected(dropped_text(m_command))); });
}

}
