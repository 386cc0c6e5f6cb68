/*
 * Runs the Codex app-server as a child process and exchanges JSON messages with it, one per line.
 * spawn_app_server starts the child and a reader thread in read_events, which turns output lines
 * into events until an error, the end of the output or a stop. receive_event hands these to the
 * caller, taking first what requeue put back in `pending`, and send_message writes the other way.
 * The functions take no lock themselves, so calls on one AppServerProcess must not overlap.
 */
#include "desktop/refinement/app_server/app_server_process.h"

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/sys.h"
#include "desktop/refinement/refiner_error.h"

#include <fmt/format.h>

namespace desktop {

using core::sys::os_error_text;

namespace {

constexpr char const* kUnexpectedEndText = "Codex app-server 意外结束。";
constexpr char const* kReaderGoneText = "Codex app-server 输出通道已断开。";

std::string invalid_json_text(std::string_view message)
{
    return fmt::format("Codex app-server 返回了无效 JSON：{}", message);
}

}

// Returns a running child that has not been greeted yet; the handshake is the caller's task.
Result<AppServerProcess, RefinerError> spawn_app_server(CodexAppServerConfig const& config)
{
    std::string program = config.program;
    auto search = core::sys::SearchPath::Yes;
    // A bare name such as "codex" is left to the search path. Anything with a slash is made
    // absolute here and started without a search.
    if (program.find('/') != std::string::npos) {
        // A relative path is looked for from our own directory; start that
        // same file, not one below the child's working directory.
        std::error_code ignored;
        auto absolute = std::filesystem::absolute(program, ignored);
        // `absolute` returns an empty path when it fails, and the program then stays as
        // configured.
        if (!absolute.empty())
            program = absolute.string();
        search = core::sys::SearchPath::No;
    }
    core::SpawnOptions options {
        .program = std::move(program),
        .arguments = config.args,
        .search_path = search,
        .stderr_mode = core::Stdio::Discarded,
        .working_directory = config.cwd.string(),
    };
    auto child = core::PipedChild<AppServerEvent>::start(std::move(options), kCodexReaderThreadName, read_events);
    if (!child) {
        auto const& error = child.error().error;
        // The failed step selects the text; a missing pipe has a fixed message, while the other
        // two add the system's error.
        switch (child.error().step) {
        case core::PipedChildStartStep::Spawn:
            return std::unexpected(RefinerError::startup(fmt::format("无法启动 Codex app-server：{}", os_error_text(error))));
        case core::PipedChildStartStep::Stdin:
            return std::unexpected(RefinerError::startup("Codex app-server 没有提供标准输入。"));
        case core::PipedChildStartStep::Stdout:
            return std::unexpected(RefinerError::startup("Codex app-server 没有提供标准输出。"));
        case core::PipedChildStartStep::ReaderThread:
            break;
        }
        return std::unexpected(RefinerError::startup(fmt::format("无法启动 Codex 协议读取线程：{}", os_error_text(error))));
    }
    return AppServerProcess { .child = std::move(*child) };
}

// Body of the reader thread. Apart from a stop or a failed send, its last event is an Error or
// Closed, so a waiting receiver learns why no more messages come.
void read_events(core::ChildOutput output, core::Sender<AppServerEvent> events)
{
    // The limit bounds the memory one line can take. The stop handle lets a blocked read end when
    // the child is being stopped.
    core::LineReader reader(std::move(output.fd), kMaxAppServerLineBytes, std::move(output.stop));
    for (;;) {
        auto read = reader.read_line();
        if (!read) {
            (void)events.send({ AppServerEvent::Error { fmt::format("读取 Codex app-server 输出失败：{}", os_error_text(read.error())) } });
            return;
        }
        switch (read->kind) {
        case core::LineRead::Kind::Line:
            break;
        case core::LineRead::Kind::TooLong:
            (void)events.send({ AppServerEvent::Error { invalid_json_text(fmt::format("line longer than {} bytes", kMaxAppServerLineBytes)) } });
            return;
        // A stop was asked for from this side, so no event is sent.
        case core::LineRead::Kind::Stopped:
            return;
        case core::LineRead::Kind::EndOfInput:
        case core::LineRead::Kind::TimedOut:
            (void)events.send({ AppServerEvent::Closed {} });
            return;
        }
        std::string_view line = read->line;
        // The order matters: for "{}\r\n" the line feed has to go before the carriage return is at
        // the end. A last line without a line feed is accepted as well.
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // One unparsable line ends the reading, an empty line included, since it is not a JSON
        // value.
        auto value = core::json::parse_generic(line);
        if (!value) {
            (void)events.send({ AppServerEvent::Error { invalid_json_text(value.error().text()) } });
            return;
        }
        // A failed send means nobody receives any more, so the thread ends.
        if (!events.send({ AppServerEvent::Message { std::move(*value) } }))
            return;
    }
}

// Gives the next message, or turns a time-out, a reported read error or the end of the child's
// output into a RefinerError.
Result<JsonValue, RefinerError> receive_event(AppServerProcess& process, Deadline deadline)
{
    std::optional<AppServerEvent> event;
    // Messages put back earlier are older than those in the channel and must come first. They are
    // handed out without a look at the deadline, as no waiting is needed.
    if (!process.pending.empty()) {
        event = std::move(process.pending.front());
        process.pending.pop_front();
    } else {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(RefinerError::timeout());
        auto received = process.child.next_event(deadline);
        if (!received) {
            // A time-out keeps its own error kind; any other receive error means the channel from
            // the reader is gone.
            if (received.error() == core::RecvError::Timeout)
                return std::unexpected(RefinerError::timeout());
            return std::unexpected(RefinerError::protocol(kReaderGoneText));
        }
        event = std::move(*received);
    }
    if (auto* message = std::get_if<AppServerEvent::Message>(&event->value))
        return std::move(message->value);
    if (auto* error = std::get_if<AppServerEvent::Error>(&event->value))
        return std::unexpected(RefinerError::protocol(std::move(error->text)));
    // Neither a message nor an error, so the event is Closed.
    return std::unexpected(RefinerError::protocol(kUnexpectedEndText));
}

Result<void, RefinerError> send_message(AppServerProcess& process, nlohmann::json const& value, Deadline deadline)
{
    std::string line;
    // The whole line is built before anything is written, so a value that cannot be serialised
    // sends nothing to the child.
    if (auto written = core::json::append_compact_checked(line, value); !written)
        return std::unexpected(RefinerError::protocol(written.error().text()));
    // The line feed ends the message. Compact JSON escapes line feeds inside strings, so none can
    // split it earlier.
    line.push_back('\n');
    if (auto sent = process.child.write_all(line, deadline); !sent) {
        // The write shares the refinement's deadline: a child that stopped
        // reading its input ends in the time-out.
        if (sent.error().code() == ETIMEDOUT)
            return std::unexpected(RefinerError::timeout());
        return std::unexpected(RefinerError::startup(fmt::format("无法向 Codex app-server 发送请求：{}", os_error_text(sent.error()))));
    }
    return {};
}

// Puts messages back ahead of those already pending, in their old order. Taking from the back does
// this: with [a, b] returning to [c], b goes in first, then a, giving [a, b, c].
void requeue(AppServerProcess& process, std::deque<AppServerEvent> queue)
{
    while (!queue.empty()) {
        process.pending.push_front(std::move(queue.back()));
        queue.pop_back();
    }
}

// Takes the process by value, so it is destroyed when this returns. Callers can pass an emptied
// slot without a check, since nullopt does nothing.
void stop_process(std::optional<AppServerProcess> process)
{
    if (!process)
        return;
    process->child.stop();
    process->pending.clear();
}

}
