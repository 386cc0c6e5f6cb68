/*
 * Writes a finite double as text by taking its shortest round-trip digits and decimal exponent
 * from std::to_chars and then placing the point itself. append_double does the work on the
 * caller's string; format_double wraps it for a new one.
 */
#include "core/json_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace core::json {

void append_double(std::string& out, double value)
{
    // signbit also sees the sign of negative zero, which a comparison with 0 would miss, so -0.0
    // is written as `-0.0`.
    if (std::signbit(value))
        out.push_back('-');
    value = std::fabs(value);
    if (value == 0) {
        out.append("0.0");
        return;
    }

    // The scientific form of the shortest round-trip digits gives the digits
    // and the decimal exponent; the layout below decides where they go.
    std::array<char, 64> buffer {};
    auto const result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string_view const text(buffer.data(), result.ptr);
    auto const e = text.find('e');
    // At most 17 significant digits.
    std::array<char, 24> digit_buffer;
    std::size_t digit_count = 0;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            digit_buffer[digit_count++] = c;
    }
    std::string_view const digits(digit_buffer.data(), digit_count);
    int exponent = 0;
    // from_chars refuses a leading plus, so it is stepped over: `e+02` is read from the 0, `e-07`
    // from the minus.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    int const length = static_cast<int>(digits.size());
    // The value lies in [10^(point-1), 10^point).
    int const point = exponent + 1;
    // All digits lie before the point and zeros fill the gap: 1500 has digits 15 and point 4,
    // giving `15`, `00`, `.0`.
    if (point >= length && point <= 16) {
        out.append(digits);
        out.append(static_cast<size_t>(point - length), '0');
        out.append(".0");
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 123.45 has digits 12345 and point 3.
        out.append(digits.substr(0, static_cast<size_t>(point)));
        out.push_back('.');
        out.append(digits.substr(static_cast<size_t>(point)));
    } else if (point > -5 && point <= 0) {
        // Zeros come between the point and the digits: 0.0001 has point -3, so three zeros precede
        // the 1. The smallest power of ten laid out this way is 0.00001; 1e-6 has point -5 and
        // takes the exponent form.
        out.append("0.");
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits.substr(1));
        }
        out.push_back('e');
        out.append(std::to_string(point - 1));
    }
}

std::string format_double(double value)
{
    std::string out;
    append_double(out, value);
    return out;
}

}
