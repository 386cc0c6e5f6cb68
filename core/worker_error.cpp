/*
 * Produces the display text of a WorkerError by visiting its variant with one handler per
 * alternative.
 */
#include "core/worker_error.h"

#include <fmt/core.h>

namespace core {

namespace {

// Inherits the call operator of each lambda passed in, so overload resolution picks the handler by
// the type of the alternative held. There is no catch-all among them: an alternative added to the
// variant without a matching lambda stops text() from compiling.
template<typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}

std::string WorkerError::text() const
{
    return std::visit(Overloaded {
                          [](Io const& error) { return fmt::format("worker I/O error: {}", error.text); },
                          [](Json const& error) { return fmt::format("worker JSON error: {}", error.text); },
                          [](Protocol const& error) { return fmt::format("worker protocol error: {}", error.text); },
                          [](Worker const& error) { return fmt::format("worker error ({}): {}", error.code, error.message); },
                          [](Timeout const& error) { return fmt::format("worker request timed out: {}", error.request_id); },
                          [](WorkerExited const&) { return std::string("worker exited before responding"); },
                          [](ResponseIdMismatch const& error) {
                              return fmt::format("worker response id mismatch: expected {}, got {}", error.expected, error.got);
                          },
                      },
        m_variant);
}

}
