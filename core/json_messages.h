// The fixed wording of the strict reader's messages.
//
// Pure; any thread may call these. The forms are those the records'
// readers promise: "invalid type: {found}, expected {what}", "invalid value:
// ...", "invalid length {n}, expected {what}", "missing field `{}`",
// "duplicate field `{}`", "unknown variant `{}`, expected ..." and the
// syntax texts, with " at line L column C" added by the text reader only.
#pragma once

#include "core/json_value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core::json::message {

inline constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
inline constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
inline constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kKeyMustBeAString = "key must be a string";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kLoneTrailingSurrogate = "lone trailing surrogate in hex escape";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

// Expected texts of the built-in readers.
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectStringOrMap = "string or map";
inline constexpr std::string_view kExpectSingleKeyMap = "map with a single key";
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";

// What was found, for the invalid-type and invalid-value forms.
std::string describe_string(std::string_view text);  // string "a\"b"
std::string describe_unsigned(uint64_t value);       // integer `5`
std::string describe_signed(int64_t value);          // integer `-5`
std::string describe_integer_literal(std::string_view literal);
std::string describe_float(double value);            // floating point `1.5`
std::string describe_bool(bool value);               // boolean `true`
inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
// Any value, by its kind.
std::string describe(JsonValue const& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, std::span<std::string_view const> expected);

// "struct HealthInfo" and "struct HealthInfo with 6 elements".
std::string struct_expected(std::string_view name);
std::string struct_with_elements(std::string_view name, size_t count);

std::string position_suffix(Position position);

}
