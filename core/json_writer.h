// The JSON writer conventions: every JSON text the program writes goes
// through these functions.
//
// Pure functions; any thread may call them. Members come out in the order
// the value holds them (declaration order for nlohmann::ordered_json,
// ascending byte order for nlohmann::json). Strings escape only what JSON
// requires: the quotation mark, the reverse solidus, \b \t \n \f \r, and the
// other characters below U+0020 as \u00xx with lower-case hex digits; every
// other character, Chinese text included, is written as its UTF-8 bytes.
// Integers are decimal; a float is written in the shortest form that reads
// back as the same double and always carries a decimal point or an
// exponent (4.0, 0.1, 1e21); a NaN or an infinity is written as null.
//
// Invalid UTF-8 in a string or key is replaced by U+FFFD, so writing never
// fails, except through the checked form, which refuses it instead (for
// texts where a mended byte would change meaning, such as a path sent to
// another process).
#pragma once

#include "core/error.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace core::json {

inline constexpr std::string_view kInvalidUtf8InStringMessage = "string is not valid UTF-8";

// No white space between tokens.
std::string write_compact(nlohmann::json const& value);
std::string write_compact(nlohmann::ordered_json const& value);

// Two spaces per level, one member or element per line, "key": value, empty
// containers as {} and [], no line break after the last closing bracket.
std::string write_indented(nlohmann::json const& value);
std::string write_indented(nlohmann::ordered_json const& value);

// Compact, refusing invalid UTF-8 with kInvalidUtf8InStringMessage.
ErrorOr<std::string> write_compact_checked(nlohmann::json const& value);
ErrorOr<std::string> write_compact_checked(nlohmann::ordered_json const& value);

// One JSON string (with its quotes) appended to `out`, invalid UTF-8 replaced.
void append_string(std::string& out, std::string_view text);

// The checked forms, appending to `out` (which is left partly written on
// failure).
ErrorOr<void> append_string_checked(std::string& out, std::string_view text);
ErrorOr<void> append_compact_checked(std::string& out, nlohmann::json const& value);

}
