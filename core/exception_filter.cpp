#include "core/exception_filter.h"

#include <cstdio>
#include <exception>
#include <fmt/core.h>

namespace core::detail {

std::string current_exception_text()
{
    try {
        throw;
    } catch (std::exception const& exception) {
        return exception.what();
    } catch (...) {
        return std::string(kForeignExceptionText);
    }
}

void log_failure(std::string_view where, std::string const& text) noexcept
{
    // A log line that cannot be written is lost; nothing else may happen.
    try {
        fmt::print(stderr, "zorvane: {} failed: {}\n", where, text);
    } catch (...) {
    }
}

}
