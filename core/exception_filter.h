// The one exception filter of the program: every thread body, task,
// command body and C-library callback runs behind it.
//
// An exception must never reach C code (GLib, X11 and the other libraries
// cannot unwind it), the runtime of a thread or a page: `filter_exceptions`
// runs a body and, when it throws, answers what `on_exception` makes of the
// exception's text instead. `run_logged` is the common shape for callbacks
// and tasks: the exception is logged to standard error as
// "zorvane: <where> failed: <text>" and a fallback answered. The text is the
// exception's `what()`, or "an exception that is not a std::exception".
//
// Nothing escapes but the forced unwinding that cancels a thread, which the
// runtime requires to pass (inside a noexcept caller it ends the program,
// as swallowing it would). `on_exception` runs inside the handler and must
// not throw. Any thread; no state.
#pragma once

#include <cxxabi.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace core {

inline constexpr std::string_view kForeignExceptionText = "an exception that is not a std::exception";

namespace detail {

// Inside a catch block only: the text of the exception being handled.
std::string current_exception_text();

void log_failure(std::string_view where, std::string const& text) noexcept;

}

template<typename Body, typename OnException>
auto filter_exceptions(Body&& body, OnException&& on_exception) -> std::invoke_result_t<Body&&>
{
    try {
        return std::forward<Body>(body)();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return std::forward<OnException>(on_exception)(detail::current_exception_text());
    }
}

template<typename Result, typename Body>
Result run_logged(std::string_view where, Result fallback, Body&& body) noexcept
{
    return filter_exceptions(std::forward<Body>(body), [&](std::string const& text) {
        detail::log_failure(where, text);
        return std::move(fallback);
    });
}

template<typename Body>
void run_logged(std::string_view where, Body&& body) noexcept
{
    filter_exceptions(std::forward<Body>(body), [&](std::string const& text) { detail::log_failure(where, text); });
}

}
