// Reply: the one answer to one command call from a page.
//
// Move-only. Any thread may resolve it with a JSON value (its members reach
// the page in the order they were built) or reject it with an error text,
// exactly once (both calls consume the handle). A Reply
// dropped while still pending rejects itself with a text naming the
// command, so the page's promise always settles. The sink runs on the
// thread that settles the reply and must not block; the shell's sink posts
// the answer to the main thread.
#pragma once

#include <expected>
#include "platform/shell_page_json.h"

#include <functional>
#include <string>

namespace platform {

using ReplyOutcome = std::expected<PageJson, std::string>;
using ReplySink = std::move_only_function<void(ReplyOutcome)>;

class Reply {
public:
    Reply() = default;
    Reply(std::string command, ReplySink sink);
    Reply(Reply&& other) noexcept;
    // A pending reply that is overwritten is rejected first.
    Reply& operator=(Reply&& other) noexcept;
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;
    ~Reply();

    void resolve(PageJson value) &&;
    void reject(std::string text) &&;
    void settle(ReplyOutcome outcome) &&;

    bool is_pending() const { return static_cast<bool>(m_sink); }
    std::string const& command() const { return m_command; }

    static std::string dropped_text(std::string_view command);

private:
    void reject_if_pending() noexcept;

    std::string m_command;
    ReplySink m_sink;
};

}
