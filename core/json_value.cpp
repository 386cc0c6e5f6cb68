/*
 * Builds, queries, normalises and converts JSON values held in one variant. The factories choose
 * the alternative a number lives in, and the accessors, equality and the conversion to nlohmann
 * rely on that choice. Normalising works from the leaves up: children first, then an object's own
 * members are sorted and repeated keys dropped. Values coming from nlohmann pass through one
 * depth-counted recursion, and only the insertion-ordered kind needs sorting afterwards.
 */
#include "core/json_value.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <cmath>

namespace core::json {

JsonValue JsonValue::signed_integer(int64_t value)
{
    // Only negative numbers reach the signed slot: 5 is stored as unsigned, -5 as signed. as_u64
    // depends on this, since it looks in the unsigned slot alone.
    if (value >= 0)
        return unsigned_integer(static_cast<uint64_t>(value));
    return JsonValue(Storage(value));
}

JsonValue JsonValue::big_integer(std::string literal, double approximation)
{
    return JsonValue(Storage(BigInteger { std::move(literal), approximation }));
}

JsonValue::Kind JsonValue::kind() const
{
    // The case numbers are positions in Storage, so reordering or inserting an alternative there
    // means changing this switch too.
    switch (m_storage.index()) {
    case 0:
        return Kind::Null;
    case 1:
        return Kind::Bool;
    case 2:
    case 3:
    case 4:
        return Kind::Integer;
    case 5:
        return Kind::Float;
    case 6:
        return Kind::String;
    case 7:
        return Kind::Array;
    default:
        return Kind::Object;
    }
}

std::optional<bool> JsonValue::as_bool() const
{
    if (auto const* value = std::get_if<bool>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<uint64_t> JsonValue::as_u64() const
{
    if (auto const* value = std::get_if<uint64_t>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<int64_t> JsonValue::as_i64() const
{
    if (auto const* value = std::get_if<int64_t>(&m_storage))
        return *value;
    // A non-negative number sits in the unsigned slot and must still fit: 9223372036854775807 is
    // returned, 9223372036854775808 gives no value.
    if (auto const* value = std::get_if<uint64_t>(&m_storage); value && *value <= static_cast<uint64_t>(INT64_MAX))
        return static_cast<int64_t>(*value);
    return std::nullopt;
}

std::optional<double> JsonValue::as_double() const
{
    if (auto const* value = std::get_if<double>(&m_storage))
        return *value;
    // The conversion may round, because above 2^53 not every integer has its own double:
    // 9007199254740993 comes back as 9007199254740992.
    if (auto const* value = std::get_if<uint64_t>(&m_storage))
        return static_cast<double>(*value);
    if (auto const* value = std::get_if<int64_t>(&m_storage))
        return static_cast<double>(*value);
    if (auto const* value = std::get_if<BigInteger>(&m_storage))
        return value->approximation;
    return std::nullopt;
}

JsonValue const* JsonValue::find(std::string_view key) const
{
    auto const* members = as_object();
    if (!members)
        return nullptr;
    // A linear search from the front. With members as written, {"a":1,"a":2} gives 1 here, but 2
    // once the value is generic. The pointer refers into this value's own vector, so changing the
    // members can invalidate it.
    for (auto const& member : *members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

JsonValue JsonValue::generic() &&
{
    // Each child is moved out, converted and moved back into its place. The value itself is moved
    // out at the end with its position, so the caller must use the result and not the old object.
    if (auto* elements = as_array()) {
        for (auto& element : *elements)
            element = std::move(element).generic();
    } else if (auto* members = as_object()) {
        for (auto& member : *members)
            member.value = std::move(member.value).generic();
        make_generic_members(*members);
    }
    return std::move(*this);
}

// The result is complete in its own vector before the assignment replaces the moved-from members.
void JsonValue::make_generic_members(Object& members) { members = generic_members(members); }

JsonValue::Object JsonValue::generic_members(std::span<Member> members)
{
    // The members' places are sorted, not the members: a member is large
    // to move, and each is moved once, into the result.
    constexpr size_t kSmall = 32;
    std::array<uint32_t, kSmall> small_order;
    std::vector<uint32_t> large_order;
    std::span<uint32_t> order;
    if (members.size() <= kSmall) {
        order = std::span(small_order.data(), members.size());
    } else {
        large_order.resize(members.size());
        order = large_order;
    }
    std::iota(order.begin(), order.end(), uint32_t { 0 });
    auto const key_less = [&](uint32_t a, uint32_t b) { return members[a].key < members[b].key; };
    if (members.size() <= kSmall) {
        // Insertion sort: stable, and the cheapest for the few members of a
        // typical message.
        for (size_t i = 1; i < order.size(); ++i) {
            auto const place = order[i];
            size_t j = i;
            // The strict comparison stops at an equal key, which keeps the sort stable. Keys b, a,
            // b at places 0, 1, 2 give the order 1, 0, 2.
            for (; j > 0 && key_less(place, order[j - 1]); --j)
                order[j] = order[j - 1];
            order[j] = place;
        }
    } else {
        std::stable_sort(order.begin(), order.end(), key_less);
    }
    // Of equal keys the stable sort keeps text order, so the last one wins.
    Object sorted;
    sorted.reserve(members.size());
    // Members are moved only now, after sorting, because the comparison reads their keys in place.
    // For the order 1, 0, 2 above, place 2 overwrites the b taken from place 0, leaving a and the
    // later b.
    for (auto const place : order) {
        if (!sorted.empty() && sorted.back().key == members[place].key)
            sorted.back() = std::move(members[place]);
        else
            sorted.push_back(std::move(members[place]));
    }
    return sorted;
}

namespace {

template<typename Json>
Json to_json(JsonValue const& value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        return nullptr;
    case JsonValue::Kind::Bool:
        return *value.as_bool();
    case JsonValue::Kind::Integer:
        // Unsigned is tried first, so the signed test only ever succeeds for negative numbers.
        // What is left is a big integer, which goes out as its approximation.
        if (auto const unsigned_value = value.as_u64())
            return *unsigned_value;
        if (auto const signed_value = value.as_i64())
            return *signed_value;
        return *value.as_double();
    case JsonValue::Kind::Float:
        return *value.as_double();
    case JsonValue::Kind::String:
        return *value.as_string();
    case JsonValue::Kind::Array: {
        // Starting from an explicit array keeps an empty one as [] rather than null.
        Json out = Json::array();
        for (auto const& element : *value.as_array())
            out.push_back(to_json<Json>(element));
        return out;
    }
    case JsonValue::Kind::Object: {
        Json out = Json::object();
        // A repeated key overwrites the earlier value. In an ordered result it keeps the first
        // one's place: a:1, b:2, a:3 becomes a:3, b:2.
        for (auto const& member : *value.as_object())
            out[member.key] = to_json<Json>(member.value);
        return out;
    }
    }
    return nullptr;
}

template<typename Json>
ErrorOr<JsonValue> from_json(Json const& value, size_t depth)
{
    using Type = typename Json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        return JsonValue::null();
    case Type::boolean:
        return JsonValue::boolean(value.template get<bool>());
    case Type::number_unsigned:
        return JsonValue::unsigned_integer(value.template get<uint64_t>());
    // nlohmann may hold a non-negative number as signed; signed_integer moves it to the unsigned
    // slot, so it equals the same number built as unsigned.
    case Type::number_integer:
        return JsonValue::signed_integer(value.template get<int64_t>());
    case Type::number_float: {
        auto const number = value.template get<double>();
        if (!std::isfinite(number))
            return JsonValue::null();
        return JsonValue::floating(number);
    }
    case Type::string:
        return JsonValue::string(value.template get_ref<std::string const&>());
    case Type::binary: {
        JsonValue::Array bytes;
        // Binary data has no JSON form, so it becomes an array of integers from 0 to 255.
        for (auto byte : value.get_binary())
            bytes.push_back(JsonValue::unsigned_integer(byte));
        return JsonValue::array(std::move(bytes));
    }
    case Type::array: {
        // The outermost container has depth 0. The 127th nested one has depth 126 and passes, as
        // 127 is below 128; the next has depth 127 and is refused before its elements are visited.
        if (depth + 1 >= kMaxDepth)
            return std::unexpected(Error::message(std::string(kRecursionLimitMessage)));
        JsonValue::Array elements;
        elements.reserve(value.size());
        for (auto const& element : value)
            elements.push_back(TRY(from_json(element, depth + 1)));
        return JsonValue::array(std::move(elements));
    }
    case Type::object: {
        if (depth + 1 >= kMaxDepth)
            return std::unexpected(Error::message(std::string(kRecursionLimitMessage)));
        JsonValue::Object members;
        members.reserve(value.size());
        for (auto const& [key, member] : value.items()) {
            // Converted before the member is built: leaving a half-built
            // aggregate through TRY would skip its destructor.
            auto converted = TRY(from_json(member, depth + 1));
            members.push_back({ key, std::move(converted), {} });
        }
        return JsonValue::object(std::move(members));
    }
    }
    return JsonValue::null();
}

}

nlohmann::json JsonValue::to_nlohmann() const { return to_json<nlohmann::json>(*this); }

nlohmann::ordered_json JsonValue::to_ordered_nlohmann() const { return to_json<nlohmann::ordered_json>(*this); }

ErrorOr<JsonValue> JsonValue::from_nlohmann(nlohmann::json const& value) { return from_json(value, 0); }

ErrorOr<JsonValue> JsonValue::from_nlohmann(nlohmann::ordered_json const& value)
{
    // An ordered value keeps insertion order; the generic form sorts it.
    return TRY(from_json(value, 0)).generic();
}

// The variants must hold the same alternative before contents are compared, so integer 1 and float
// 1.0 differ.
bool JsonValue::operator==(JsonValue const& other) const { return m_storage == other.m_storage; }

}
