// JsonValue: one JSON value as the strict reader read it.
//
// A plain value; copies are independent and any thread may use its own.
// Numbers keep how they were written: an integer (no fraction, no exponent)
// stays an integer, even beyond 64 bits, where it keeps its digits; a
// number with a fraction or an exponent is a float, whatever its value.
// Objects keep their members in a vector. A value parsed "as written" keeps
// text order and repeated keys; a generic value (what a record's `result`
// or `details` holds, or what a converted nlohmann value gives) holds its
// keys in ascending byte order, one member per key, the last repeated key
// winning. Values read from text remember the line and column of their
// first byte; other values have position {0, 0}.
#pragma once

#include "core/error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core::json {

// Line and column (1-based, the column counting bytes) in the text read.
struct Position {
    size_t line { 0 };
    size_t column { 0 };

    bool operator==(Position const&) const = default;
};

// The container that would be the kMaxDepth-th level of nesting is refused,
// from text and from converted values, so that no reader recurses without
// bound (127 nested arrays or objects still read).
inline constexpr size_t kMaxDepth = 128;
inline constexpr std::string_view kRecursionLimitMessage = "recursion limit exceeded";

class JsonValue {
public:
    enum class Kind : uint8_t {
        Null,
        Bool,
        Integer,
        Float,
        String,
        Array,
        Object,
    };

    struct Member;
    using Array = std::vector<JsonValue>;
    using Object = std::vector<Member>;

    // An integer literal outside the 64-bit ranges, kept as written.
    struct BigInteger {
        std::string literal;
        double approximation { 0 };

        bool operator==(BigInteger const&) const = default;
    };

    JsonValue() = default;
    static JsonValue null() { return {}; }
    static JsonValue boolean(bool value) { return JsonValue(Storage(value)); }
    static JsonValue unsigned_integer(uint64_t value) { return JsonValue(Storage(value)); }
    // Non-negative values are stored as unsigned, so one integer has one form.
    static JsonValue signed_integer(int64_t value);
    static JsonValue big_integer(std::string literal, double approximation);
    // `value` must be finite.
    static JsonValue floating(double value) { return JsonValue(Storage(value)); }
    static JsonValue string(std::string value) { return JsonValue(Storage(std::move(value))); }
    static JsonValue array(Array elements = {}) { return JsonValue(Storage(std::move(elements))); }
    static JsonValue object(Object members = {}) { return JsonValue(Storage(std::move(members))); }

    Kind kind() const;
    bool is_null() const { return kind() == Kind::Null; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_number() const { return is_integer() || kind() == Kind::Float; }

    std::optional<bool> as_bool() const;
    // The integer when it is one that fits the type.
    std::optional<uint64_t> as_u64() const;
    std::optional<int64_t> as_i64() const;
    // Any number, integers included.
    std::optional<double> as_double() const;
    // An integer beyond 64 bits, as written.
    BigInteger const* as_big_integer() const { return std::get_if<BigInteger>(&m_storage); }
    std::string const* as_string() const { return std::get_if<std::string>(&m_storage); }
    Array const* as_array() const { return std::get_if<Array>(&m_storage); }
    Object const* as_object() const { return std::get_if<Object>(&m_storage); }
    Array* as_array() { return std::get_if<Array>(&m_storage); }
    Object* as_object() { return std::get_if<Object>(&m_storage); }

    // The first member with this key, or null.
    JsonValue const* find(std::string_view key) const;

    Position position() const { return m_position; }
    void set_position(Position position) { m_position = position; }

    // The generic form of this value, recursively (see the header comment).
    JsonValue generic() &&;
    // Only this object's own members: sorted by key, the last repeat kept.
    static void make_generic_members(Object& members);
    // The same order taken from `members` (left moved-from) into an object
    // of its own, each member moved once.
    static Object generic_members(std::span<Member> members);

    // Big integers become doubles, since nlohmann cannot hold them.
    nlohmann::json to_nlohmann() const;
    nlohmann::ordered_json to_ordered_nlohmann() const;
    // The generic form of a parsed nlohmann value; non-finite floats become
    // null, nesting beyond kMaxDepth is refused.
    static ErrorOr<JsonValue> from_nlohmann(nlohmann::json const& value);
    static ErrorOr<JsonValue> from_nlohmann(nlohmann::ordered_json const& value);

    // Equal content; positions are ignored.
    bool operator==(JsonValue const& other) const;

private:
    using Storage = std::variant<std::monostate, bool, uint64_t, int64_t, BigInteger, double, std::string, Array, Object>;

    explicit JsonValue(Storage storage)
        : m_storage(std::move(storage))
    {
    }

    Storage m_storage;
    Position m_position;
};

struct JsonValue::Member {
    std::string key;
    JsonValue value;
    Position key_position;

    bool operator==(Member const& other) const { return key == other.key && value == other.value; }
};

}
