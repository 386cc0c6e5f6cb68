/*
 * Runs digits and numbers through helpers that return a value or an error, checking that TRY
 * leaves the enclosing function at the first error and that messages and errno values become the
 * expected text.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace {

core::ErrorOr<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return std::unexpected(core::Error::message("not a digit"));
    return c - '0';
}

core::ErrorOr<int> sum_digits(char a, char b)
{
    int x = TRY(parse_digit(a));
    int y = TRY(parse_digit(b));
    return x + y;
}

core::ErrorOr<void> check_even(int n)
{
    // Any nonzero remainder counts, so negative odd numbers are refused too: -7 % 2 is -1.
    if (n % 2)
        return std::unexpected(core::Error::from_syscall("check", EINVAL));
    return {};
}

core::ErrorOr<int> halve(int n)
{
    TRY(check_even(n));
    return n / 2;
}

TEST(Error, TryPassesTheFirstErrorUp)
{
    EXPECT_EQ(sum_digits('3', '4'), 7);
    ASSERT_FALSE(sum_digits('x', '4'));
    EXPECT_EQ(sum_digits('3', 'y').error().text(), "not a digit");
    EXPECT_EQ(halve(8), 4);
    EXPECT_EQ(halve(7).error().text(), "check: Invalid argument");
    EXPECT_EQ(core::Error::from_errno(ENOENT).text(), "No such file or directory");
}

}
