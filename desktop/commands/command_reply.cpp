/*
 * Rethrows a stored exception to get at its text, and names just the command when it is no
 * `std::exception`; `failure` must not be null.
 */
#include "desktop/commands/command_reply.h"

#include <fmt/format.h>

namespace desktop {

std::string exception_reply_text(std::string_view command, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (std::exception const& exception) {
        return fmt::format("command {} failed: {}", command, exception.what());
    } catch (...) {
    }
    return fmt::format("command {} failed", command);
}

}
