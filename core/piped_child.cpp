/*
 * Collects the parts of a running child before any reader thread exists. Each failure carries the
 * step it happened in.
 */
#include "core/piped_child.h"

#include "core/sys.h"

#include <fcntl.h>

namespace core::detail {

std::expected<StartedPipes, PipedChildStartError> spawn_piped(SpawnOptions options)
{
    options.stdin_mode = Stdio::Piped;
    options.stdout_mode = Stdio::Piped;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return std::unexpected(PipedChildStartError { PipedChildStartStep::Spawn, std::move(child.error()) });
    // From here on a failure drops `child`, which kills and reaps it.
    Fd input = child->take_stdin();
    // No system call failed here, so the EBADF is supplied by hand.
    if (!input)
        return std::unexpected(PipedChildStartError { PipedChildStartStep::Stdin, Error::from_syscall("pipe2", EBADF) });
    Fd output = child->take_stdout();
    if (!output)
        return std::unexpected(PipedChildStartError { PipedChildStartStep::Stdout, Error::from_syscall("pipe2", EBADF) });
    // Only the reader thread uses this pipe, so its failure counts as that thread's.
    auto stop = sys::pipe2(O_CLOEXEC);
    if (!stop)
        return std::unexpected(PipedChildStartError { PipedChildStartStep::ReaderThread, std::move(stop.error()) });
    // The order matters: swapped stop ends would still compile, but closing the trigger would no
    // longer wake the reader.
    return StartedPipes { std::move(*child), std::move(input), std::move(output), std::move(stop->write_end), std::move(stop->read_end) };
}

}
