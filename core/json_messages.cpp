/*
 * Builds the wording of the JSON readers' failures as new strings, from the arguments alone. A
 * message is made in up to three steps: the describe functions put the value that was met into
 * words, invalid_type or invalid_value sets those words beside what was wanted, and
 * position_suffix gives the tail for failures in text. For a JsonValue, describe picks the
 * function that suits its kind, so the same value gets the same words whichever reader met it.
 */
#include "core/json_messages.h"

#include "core/json_number.h"
#include "core/utf8.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace core::json::message {

namespace {

// Characters that a debug rendering shows as an escape: controls, format
// and private characters, separators other than the plain space,
// unassigned code points, and combining marks that would otherwise fuse
// with the quote before them.
bool shown_escaped(char32_t code_point)
{
    if (code_point == ' ')
        return false;
    auto const category = u_charType(static_cast<UChar32>(code_point));
    switch (category) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return true;
    default:
        return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_GRAPHEME_EXTEND);
    }
}

}

std::string describe_string(std::string_view text)
{
    std::string out = "string \"";
    // Each scalar carries its offset and length in the text, so a character that needs no escape
    // is copied as its own bytes, without being encoded again.
    for (auto const scalar : Utf8Scalars(text)) {
        if (!scalar.valid) {
            // Reader output is always UTF-8; a caller's bytes are shown mended.
            append_utf8(out, REPLACEMENT_CHARACTER);
            continue;
        }
        auto const code_point = scalar.value;
        switch (code_point) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case 0:
            out.append("\\0");
            break;
        default:
            if (shown_escaped(code_point))
                out.append(fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(code_point)));
            else
                out.append(text.substr(scalar.offset, scalar.length));
        }
    }
    out.push_back('"');
    return out;
}

std::string describe_unsigned(uint64_t value) { return fmt::format("integer `{}`", value); }

std::string describe_signed(int64_t value) { return fmt::format("integer `{}`", value); }

std::string describe_integer_literal(std::string_view literal) { return fmt::format("integer `{}`", literal); }

// format_double keeps a point or an exponent in the text, so 3.0 is shown as `3.0` and cannot be
// mistaken for the integer `3`.
std::string describe_float(double value) { return fmt::format("floating point `{}`", format_double(value)); }

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe(JsonValue const& value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        return std::string(kFoundNull);
    case JsonValue::Kind::Bool:
        return describe_bool(*value.as_bool());
    case JsonValue::Kind::Integer:
        // An integer is tried as unsigned, then as signed, and last as its literal. That last step
        // dereferences without a test, so it relies on an integer that fits neither type being
        // held as a big integer.
        if (auto const unsigned_value = value.as_u64())
            return describe_unsigned(*unsigned_value);
        if (auto const signed_value = value.as_i64())
            return describe_signed(*signed_value);
        return describe_integer_literal(value.as_big_integer()->literal);
    case JsonValue::Kind::Float:
        return describe_float(*value.as_double());
    case JsonValue::Kind::String:
        return describe_string(*value.as_string());
    case JsonValue::Kind::Array:
        return std::string(kFoundSequence);
    case JsonValue::Kind::Object:
        return std::string(kFoundMap);
    }
    return std::string(kFoundNull);
}

std::string invalid_type(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(size_t length, std::string_view expected)
{
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string unknown_variant(std::string_view name, std::span<std::string_view const> expected)
{
    std::string out = fmt::format("unknown variant `{}`, ", name);
    // The empty list is taken first because the branches below index into it.
    if (expected.empty()) {
        out.append("there are no variants");
    } else if (expected.size() == 1) {
        out.append(fmt::format("expected `{}`", expected[0]));
    } else if (expected.size() == 2) {
        out.append(fmt::format("expected `{}` or `{}`", expected[0], expected[1]));
    } else {
        out.append("expected one of ");
        for (size_t i = 0; i < expected.size(); ++i) {
            if (i > 0)
                out.append(", ");
            out.append(fmt::format("`{}`", expected[i]));
        }
    }
    return out;
}

std::string struct_expected(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_with_elements(std::string_view name, size_t count)
{
    return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

std::string position_suffix(Position position)
{
    // Starts with a space, so that it can be appended straight to a message.
    return fmt::format(" at line {} column {}", position.line, position.column);
}

}
