#include "platform/linux/xdg_url_opener.h"

#include "core/child_process.h"
#include "core/thread.h"

#include <fmt/core.h>

namespace platform {

XdgUrlOpener::XdgUrlOpener(std::string program)
    : m_program(std::move(program))
{
}

ErrorOr<void> XdgUrlOpener::open_url(std::string_view url)
{
    if (!is_web_address(url))
        return std::unexpected(Error::message(fmt::format("not a web address: {}", url)));
    auto child = TRY(core::ChildProcess::spawn({
        .program = m_program,
        .arguments = { std::string(url) },
        .search_path = m_program.find('/') == std::string::npos ? core::sys::SearchPath::Yes : core::sys::SearchPath::No,
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded,
        .stderr_mode = core::Stdio::Inherited,
    }));
    // The browser may outlive the opener by hours; nobody waits for it but
    // this thread, which only keeps the process table clean.
    auto reaper = core::start_named_thread(
        "zorvane-url-opener", [child = std::move(child)]() mutable { (void)child.wait(); },
        { .detached = core::Detached::Yes });
    if (!reaper)
        return std::unexpected(reaper.error());
    return {};
}

}
