#include "desktop/chatgpt_bridge/browser_exit_reason.h"

#include "core/sys.h"
#include "core/text.h"
#include "core/utf8.h"

#include <array>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>

namespace desktop {

namespace {

constexpr std::size_t kMaxReadsPerDrain = 64;

}

StderrTail::StderrTail(core::Fd fd)
    : m_fd(std::move(fd))
{
    if (m_fd && !core::sys::add_status_flags(m_fd.get(), O_NONBLOCK))
        m_fd.reset();
}

void StderrTail::drain()
{
    if (!m_fd)
        return;
    std::array<char, 4096> chunk {};
    for (std::size_t i = 0; i < kMaxReadsPerDrain; ++i) {
        auto count = core::sys::read(m_fd.get(), chunk);
        if (!count || *count == 0)
            return;
        m_kept.append(chunk.data(), *count);
        if (m_kept.size() > kKeptBytes)
            m_kept.erase(0, m_kept.size() - kKeptBytes);
    }
}

std::string StderrTail::reason() const
{
    std::string const text = core::replace_invalid_utf8(m_kept);
    std::deque<std::string_view> last;
    for (auto line : core::split_lines(text)) {
        auto const trimmed = core::trim(line);
        if (trimmed.empty())
            continue;
        last.push_back(trimmed);
        if (last.size() > kReasonLines)
            last.pop_front();
    }
    std::string joined;
    for (auto line : last) {
        if (!joined.empty())
            joined += " / ";
        joined += line;
    }
    if (joined.size() <= kReasonBytes)
        return joined;
    // Keep the end, starting on a character boundary.
    std::size_t start = joined.size() - kReasonBytes;
    while (start < joined.size() && (static_cast<unsigned char>(joined[start]) & 0xC0) == 0x80)
        ++start;
    return "…" + joined.substr(start);
}

std::string browser_exit_text(std::string const& status, std::string const& reason)
{
    if (reason.empty())
        return fmt::format("受控浏览器启动后随即退出（{}），没有留下说明。", status);
    return fmt::format("受控浏览器启动后随即退出（{}）：{}", status, reason);
}

}
