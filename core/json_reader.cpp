/*
 * Parses a whole text into a JsonValue: parse_with checks the UTF-8 first, lets the given callable
 * read one value, then has finish refuse anything but white space behind it. The two entry points
 * differ only in that callable, and a failure passes on its message text alone.
 */
#include "core/json_reader.h"

namespace core::json {

namespace {

template<typename Read>
ErrorOr<JsonValue> parse_with(std::string_view text, Read read)
{
    TRY(check_utf8(text));
    TextDecoder decoder(text);
    auto value = read(decoder);
    if (!value)
        return std::unexpected(Error::message(std::move(value).error().message));
    if (auto end = decoder.finish(); !end)
        return std::unexpected(Error::message(std::move(end).error().message));
    return std::move(*value);
}

}

ErrorOr<JsonValue> parse(std::string_view text)
{
    return parse_with(text, [](TextDecoder& decoder) { return decoder.read_value_as_written(); });
}

ErrorOr<JsonValue> parse_generic(std::string_view text)
{
    return parse_with(text, [](TextDecoder& decoder) { return decoder.read_value(); });
}

}
