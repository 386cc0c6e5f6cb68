#include "desktop/chatgpt_bridge/browser_version.h"

#include "core/child_process.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/utf8.h"

#include <array>
#include <fmt/format.h>
#include <thread>
#include <vector>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int poll_timeout(Clock::time_point deadline)
{
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT32_MAX));
}

// Reads both pipes to their ends; false when the deadline came first.
bool read_both_before(core::Fd& out, core::Fd& err, std::string& out_text, std::string& err_text, Clock::time_point deadline)
{
    std::array<char, 4096> chunk {};
    for (;;) {
        std::vector<pollfd> entries;
        if (out)
            entries.push_back({ .fd = out.get(), .events = POLLIN, .revents = 0 });
        if (err)
            entries.push_back({ .fd = err.get(), .events = POLLIN, .revents = 0 });
        if (entries.empty())
            return true;
        if (Clock::now() >= deadline)
            return false;
        auto ready = core::sys::poll(entries, poll_timeout(deadline));
        if (!ready)
            return false;
        for (auto const& entry : entries) {
            if (entry.revents == 0)
                continue;
            bool const is_out = out && entry.fd == out.get();
            core::Fd& fd = is_out ? out : err;
            auto count = core::sys::read(fd.get(), chunk);
            if (!count || *count == 0) {
                fd.reset();
                continue;
            }
            (is_out ? out_text : err_text).append(chunk.data(), *count);
        }
    }
}

}

std::optional<std::uint32_t> browser_major_version(std::string_view version_output)
{
    core::WhitespacePieces words(version_output);
    while (auto word = words.next()) {
        auto const dot = word->find('.');
        if (dot == std::string_view::npos)
            continue;
        if (auto const major = core::parse_unsigned_decimal(word->substr(0, dot), UINT32_MAX); major && *major >= 100)
            return static_cast<std::uint32_t>(*major);
    }
    return std::nullopt;
}

std::string headless_user_agent(std::uint32_t major_version)
{
    return fmt::format("Mozilla/5.0 ({}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 Safari/537.36",
        "Macintosh; Intel Mac OS X 10_15_7", major_version);
}

std::optional<std::string> browser_version_output(std::filesystem::path const& executable, std::chrono::milliseconds limit)
{
    auto const deadline = Clock::now() + limit;
    auto child = core::ChildProcess::spawn({
        .program = executable.string(),
        .arguments = { "--version" },
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Piped,
        .stderr_mode = core::Stdio::Piped,
    });
    if (!child)
        return std::nullopt;
    core::Fd out = child->take_stdout();
    core::Fd err = child->take_stderr();
    std::string out_text;
    std::string err_text;
    if (!read_both_before(out, err, out_text, err_text, deadline)) {
        (void)child->kill_and_wait();
        return std::nullopt;
    }
    for (;;) {
        auto status = child->try_wait();
        if (!status)
            return std::nullopt;
        if (*status) {
            if (!(*status)->success())
                return std::nullopt;
            break;
        }
        if (Clock::now() >= deadline) {
            (void)child->kill_and_wait();
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return core::replace_invalid_utf8(out_text) + core::replace_invalid_utf8(err_text);
}

std::optional<std::string> browser_user_agent(std::filesystem::path const& executable, std::chrono::milliseconds limit)
{
    auto const output = browser_version_output(executable, limit);
    if (!output)
        return std::nullopt;
    auto const major = browser_major_version(*output);
    if (!major)
        return std::nullopt;
    return headless_user_agent(*major);
}

}
