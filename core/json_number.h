// The one text form of a floating-point number, used by the JSON writer and
// by the reader's messages ("floating point `1.5`").
//
// Pure; any thread may call it. The digits are the shortest that read back
// as the same double, and the text always carries a decimal point or an
// exponent, so a float never reads back as an integer: 4.0 -> "4.0",
// 1e21 -> "1e21", 1e-7 -> "1e-7", 0.0001 -> "0.0001", 1e16 -> "1e16".
#pragma once

#include <string>

namespace core::json {

// `value` must be finite; the writer turns the others into null itself.
std::string format_double(double value);

void append_double(std::string& out, double value);

}
