// The strict JSON reader: JSON text or an already parsed value in, typed
// records out, with fixed messages.
//
// Any thread may call these functions; they share no state. What they
// guarantee:
// - Text must be UTF-8, else "stream did not contain valid UTF-8" (no
//   position). Then it must be exactly one JSON value, white space around
//   it allowed; failures end with " at line L column C" (1-based, columns
//   count bytes): "EOF while parsing a value", "expected value",
//   "trailing characters", "recursion limit exceeded", ...
// - Integers are told from floats by how they are written: 3 is an
//   integer, 3.0 and 3e0 are floats. A u32/u64 field refuses a float with
//   "invalid type: floating point `3.0`, expected u32", a negative or too
//   large integer with "invalid value: integer `-1`, expected u32".
// - Records are read by key: other keys are skipped (still checked as
//   JSON), a key given twice fails with "duplicate field `{}`", the first
//   missing required field in declaration order with "missing field `{}`".
//   A record may also be an array of its values in declaration order: too
//   few fail with "invalid length {n}, expected struct X with N elements",
//   too many with "trailing characters" (text) or "invalid length {n},
//   expected fewer elements in array" (parsed value). Anything else fails
//   with "invalid type: {found}, expected struct X".
// - From text, members are read in text order and the first failure wins.
//   From a parsed value they are read in the order it holds them (for a
//   generic value, ascending byte order of the keys), without positions.
//
// Field types: bool ("a boolean"), std::string ("a string"), uint32_t
// ("u32"), uint64_t ("u64"), double ("f64", integers accepted),
// std::optional<T> (null is none; absent from an object is none, but an
// array needs its element), std::vector<T> ("a sequence"), JsonValue (any
// value, generic form), enums with a Variants<E> table (json_variants.h),
// and records.
//
// A record reader in a few lines:
//
//     enum class Mode { Fast, Exact };
//     struct Point { uint32_t x {}; std::optional<std::string> label; Mode mode {}; };
//
//     template<> struct core::json::Variants<Mode> {
//         static constexpr std::array<std::string_view, 2> names { "fast", "exact" };
//     };
//     template<> struct core::json::Record<Point> {
//         static constexpr std::string_view name = "Point";
//         static constexpr auto fields = std::tuple {
//             json::field("x", &Point::x),
//             json::field("label", &Point::label),                       // optional member
//             json::field("mode", &Point::mode).or_default().alias("m"), // absent: as initialised
//         };
//         // Optional: the value fields keep when absent (default: Point {}).
//         static Point initial() { return {}; }
//     };
//
//     ErrorOr<Point> p = json::from_text<Point>(R"({"x":1,"label":null})");
//     ErrorOr<Point> q = json::from_value<Point>(already_parsed);  // JsonValue or nlohmann
//
// An enum field reads a string naming a value (compared exactly), or an
// object with one member named so whose value is null; an unknown name
// fails with "unknown variant `X`, expected `a` or `b`" (three or more
// names: "expected one of `a`, `b`, `c`"). Other shapes fail with "expected
// value" from text, "invalid type: {found}, expected string or map" or
// "invalid value: map, expected map with a single key" from a parsed value.
#pragma once

#include "core/error.h"
#include "core/json_decoder.h"
#include "core/json_messages.h"
#include "core/json_record.h"
#include "core/json_text_decoder.h"
#include "core/json_utf8.h"
#include "core/json_value.h"
#include "core/json_value_decoder.h"
#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace core::json {

// Specialise with `static ReadResult<T> read(Decoder&)` for a type of your
// own; the built-in types and every Record and Variants type have one.
template<typename T>
struct Reader;

// Reading entry points.

template<typename T>
ErrorOr<T> from_text(std::string_view text);

// from_text for a text the caller has already found to be UTF-8.
template<typename T>
ErrorOr<T> from_utf8_text(std::string_view text);

template<typename T>
ErrorOr<T> from_value(JsonValue const& value);

template<typename T>
ErrorOr<T> from_value(nlohmann::json const& value);

template<typename T>
ErrorOr<T> from_value(nlohmann::ordered_json const& value);

// The value as written: members in text order, repeated keys kept, every
// value with its position.
ErrorOr<JsonValue> parse(std::string_view text);

// The generic form: sorted keys, the last of repeated keys kept.
ErrorOr<JsonValue> parse_generic(std::string_view text);

// Built-in readers.

template<>
struct Reader<bool> {
    static ReadResult<bool> read(Decoder& decoder) { return decoder.read_bool(); }
};

template<>
struct Reader<std::string> {
    static ReadResult<std::string> read(Decoder& decoder) { return decoder.read_string(); }
};

template<>
struct Reader<uint32_t> {
    static ReadResult<uint32_t> read(Decoder& decoder)
    {
        return static_cast<uint32_t>(TRY(decoder.read_unsigned(UINT32_MAX, "u32")));
    }
};

template<>
struct Reader<uint64_t> {
    static ReadResult<uint64_t> read(Decoder& decoder) { return decoder.read_unsigned(UINT64_MAX, "u64"); }
};

template<>
struct Reader<double> {
    static ReadResult<double> read(Decoder& decoder) { return decoder.read_f64(); }
};

template<>
struct Reader<JsonValue> {
    static ReadResult<JsonValue> read(Decoder& decoder) { return decoder.read_value(); }
};

template<typename U>
struct Reader<std::optional<U>> {
    static ReadResult<std::optional<U>> read(Decoder& decoder)
    {
        if (TRY(decoder.take_null()))
            return std::optional<U> {};
        auto value = TRY(Reader<U>::read(decoder));
        return std::optional<U> { std::move(value) };
    }
};

template<typename U>
struct Reader<std::vector<U>> {
    static ReadResult<std::vector<U>> read(Decoder& decoder)
    {
        std::vector<U> out;
        TRY(decoder.read_sequence([&](Decoder& element) -> ReadResult<void> {
            out.push_back(TRY(Reader<U>::read(element)));
            return {};
        }));
        return out;
    }
};

template<NamedEnum E>
struct Reader<E> {
    static ReadResult<E> read(Decoder& decoder)
    {
        auto const index = TRY(decoder.read_variant(std::span<std::string_view const>(Variants<E>::names)));
        return static_cast<E>(index);
    }
};

namespace detail {

template<typename T>
T initial_record()
{
    if constexpr (requires { Record<T>::initial(); })
        return Record<T>::initial();
    else
        return T {};
}

template<typename T>
constexpr auto field_keys()
{
    return std::apply([](auto const&... fields) { return std::array<FieldKeys, sizeof...(fields)> { FieldKeys { fields.key, fields.other_key }... }; },
        Record<T>::fields);
}

template<typename T>
inline constexpr auto kFieldKeys = field_keys<T>();

template<typename T>
class RecordReading final : public RecordVisitor {
public:
    static constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

    explicit RecordReading(T& out)
        : m_out(out)
    {
    }

    ReadResult<void> read_field(size_t index, Decoder& value) override
    {
        return dispatch(index, [&](auto const& field) -> ReadResult<void> {
            using Member = typename std::remove_cvref_t<decltype(field)>::Member;
            field.of(m_out) = TRY(Reader<Member>::read(value));
            return {};
        });
    }

    ReadResult<void> end_of_elements(size_t index) override
    {
        // Fields past the end keep their initial value only if they may be
        // left out; the first that may not reports how many were given.
        for (size_t i = index; i < kCount; ++i) {
            if (presence(i) != Presence::Defaulted)
                return read_error(message::invalid_length(index, message::struct_with_elements(Record<T>::name, kCount)));
        }
        return {};
    }

    ReadResult<void> end_of_members(std::span<bool const> seen) override
    {
        for (size_t i = 0; i < kCount; ++i) {
            if (seen[i])
                continue;
            switch (presence(i)) {
            case Presence::Required:
                return read_error(message::missing_field(kFieldKeys<T>[i].key));
            case Presence::Optional:
                TRY(dispatch(i, [&](auto const& field) -> ReadResult<void> {
                    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
                    if constexpr (kIsOptional<Member>)
                        field.of(m_out) = std::nullopt;
                    return {};
                }));
                break;
            case Presence::Defaulted:
                break;
            }
        }
        return {};
    }

private:
    template<typename F>
    ReadResult<void> dispatch(size_t index, F&& action)
    {
        return [&]<size_t... I>(std::index_sequence<I...>) {
            ReadResult<void> result;
            (void)((I == index ? (result = action(std::get<I>(Record<T>::fields)), true) : false) || ...);
            return result;
        }(std::make_index_sequence<kCount> {});
    }

    static Presence presence(size_t index)
    {
        return [&]<size_t... I>(std::index_sequence<I...>) {
            Presence result = Presence::Required;
            (void)((I == index ? (result = std::get<I>(Record<T>::fields).presence, true) : false) || ...);
            return result;
        }(std::make_index_sequence<kCount> {});
    }

    T& m_out;
};

template<typename T>
ErrorOr<T> to_error_or(ReadResult<T>&& result)
{
    if (!result)
        return std::unexpected(Error::message(std::move(result.error().message)));
    return std::move(*result);
}

}

template<typename T>
    requires DeclaredRecord<T>
struct Reader<T> {
    static ReadResult<T> read(Decoder& decoder)
    {
        T out = detail::initial_record<T>();
        detail::RecordReading<T> visitor(out);
        RecordShape const shape { Record<T>::name, std::span<FieldKeys const>(detail::kFieldKeys<T>) };
        TRY(decoder.read_record(shape, visitor));
        return out;
    }
};

template<typename T>
ErrorOr<T> from_text(std::string_view text)
{
    TRY(check_utf8(text));
    return from_utf8_text<T>(text);
}

template<typename T>
ErrorOr<T> from_utf8_text(std::string_view text)
{
    TextDecoder decoder(text);
    auto value = Reader<T>::read(decoder);
    if (!value)
        return std::unexpected(Error::message(decoder.with_position(std::move(value).error()).message));
    if (auto end = decoder.finish(); !end)
        return std::unexpected(Error::message(std::move(end).error().message));
    return std::move(*value);
}

template<typename T>
ErrorOr<T> from_value(JsonValue const& value)
{
    ValueDecoder decoder(value);
    return detail::to_error_or(Reader<T>::read(decoder));
}

template<typename T>
ErrorOr<T> from_value(nlohmann::json const& value)
{
    return from_value<T>(TRY(JsonValue::from_nlohmann(value)));
}

template<typename T>
ErrorOr<T> from_value(nlohmann::ordered_json const& value)
{
    return from_value<T>(TRY(JsonValue::from_nlohmann(value)));
}

}
