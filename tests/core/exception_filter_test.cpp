/*
 * Throws from callbacks and checks how two wrappers turn exceptions into results.
 * filter_exceptions hands the text to a handler whose return value becomes the answer, while
 * run_logged writes a line to stderr and gives back a fallback. One parameterised suite feeds both
 * wrappers the same throws, and a last test covers bodies that return normally.
 */
#include "core/error.h"
#include "core/exception_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ThrowCase {
    std::string name;
    std::function<void()> thrower;
    // What the handler must receive: what() for a std::exception, a fixed wording for anything
    // else.
    std::string text;
};

class ExceptionFilterThrows : public testing::TestWithParam<ThrowCase> { };

TEST_P(ExceptionFilterThrows, TheHandlerGetsTheTextAndAnswersInstead)
{
    std::vector<std::string> seen;
    auto const answer = core::filter_exceptions([&]() -> core::ErrorOr<int> {
        GetParam().thrower();
        return 1;
    }, [&](std::string const& text) -> core::ErrorOr<int> {
        seen.push_back(text);
        return std::unexpected(core::Error::message(text));
    });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), GetParam().text);
    // Comparing the whole vector also proves that the handler ran exactly once.
    EXPECT_EQ(seen, std::vector<std::string> { GetParam().text });
}

TEST_P(ExceptionFilterThrows, RunLoggedLogsAndAnswersTheFallback)
{
    testing::internal::CaptureStderr();
    bool const answer = core::run_logged("a test callback", false, [&] {
        GetParam().thrower();
        return true;
    });
    // With no result to replace, the void form takes no fallback.
    core::run_logged("a void callback", [&] { GetParam().thrower(); });
    auto const log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer);
    EXPECT_EQ(log, "zorvane: a test callback failed: " + GetParam().text + "\nzorvane: a void callback failed: " + GetParam().text + "\n");
}

// The last argument names each instance after its case; gtest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Thrown, ExceptionFilterThrows,
    testing::Values(
        ThrowCase { "StdException", [] { throw std::runtime_error("boom"); }, "boom" },
        ThrowCase { "LogicError", [] { throw std::out_of_range("index 7"); }, "index 7" },
        ThrowCase { "NotAStdException", [] { throw 42; }, "an exception that is not a std::exception" }),
    [](auto const& info) { return info.param.name; });

TEST(ExceptionFilter, ABodyThatReturnsPassesItsValueAndLogsNothing)
{
    testing::internal::CaptureStderr();
    int handled = 0;
    auto const value = core::filter_exceptions([] { return std::string("value"); }, [&](std::string const&) {
        ++handled;
        return std::string("fallback");
    });
    bool const logged = core::run_logged("a callback", false, [] { return true; });
    EXPECT_EQ(value, "value");
    EXPECT_TRUE(logged);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}
