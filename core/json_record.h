// Records declared once: `core::json::Record<T>` lists a record's fields
// (key, member, presence) in the order they are written, and that one list
// drives both the strict reader (json_reader.h) and every writer of the
// record, which walk `fields` in order.
//
//     struct Point { uint32_t x {}; std::optional<std::string> label; };
//
//     template<> struct core::json::Record<Point> {
//         static constexpr std::string_view name = "Point";
//         static constexpr auto fields = std::tuple {
//             json::field("x", &Point::x),
//             json::field("label", &Point::label).or_default().alias("l"),
//         };
//     };
//
// A record may hold another whose fields it writes among its own:
// `field("x", &Outer::inner, &Inner::x)` is the member `x` of `inner`.
// Readers and writers reach a field's value through `of(record)`.
//
// Pure declarations and constant lookups; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace core::json {

// Specialise with `name` and `fields` (see the header comment).
template<typename T>
struct Record;

enum class Presence : uint8_t {
    Required,   // absent: "missing field"
    Optional,   // a std::optional member: absent from an object is none
    Defaulted,  // absent (from an object or the end of an array): keeps its initial value
};

// The holder of a field that is a member of the record itself.
struct Direct {};

// `Holder` is T for a member of T, or the type of the member of T that
// holds it.
template<typename T, typename M, typename Holder = T>
struct Field {
    using Owner = T;
    using Member = M;

    std::string_view key;
    M Holder::*member;
    Presence presence;
    std::string_view other_key {};
    std::conditional_t<std::is_same_v<Holder, T>, Direct, Holder T::*> holder {};

    constexpr M& of(T& record) const
    {
        if constexpr (std::is_same_v<Holder, T>)
            return record.*member;
        else
            return (record.*holder).*member;
    }

    constexpr M const& of(T const& record) const
    {
        if constexpr (std::is_same_v<Holder, T>)
            return record.*member;
        else
            return (record.*holder).*member;
    }

    // A further key selecting the same field; a duplicate is named by `key`.
    constexpr Field alias(std::string_view other) const
    {
        auto copy = *this;
        copy.other_key = other;
        return copy;
    }

    constexpr Field or_default() const
    {
        auto copy = *this;
        copy.presence = Presence::Defaulted;
        return copy;
    }
};

template<typename>
inline constexpr bool kIsOptional = false;
template<typename U>
inline constexpr bool kIsOptional<std::optional<U>> = true;

template<typename T, typename M>
constexpr Field<T, M> field(std::string_view key, M T::*member)
{
    return { key, member, kIsOptional<M> ? Presence::Optional : Presence::Required };
}

template<typename T, typename Holder, typename M>
constexpr Field<T, M, Holder> field(std::string_view key, Holder T::*holder, M Holder::*member)
{
    Field<T, M, Holder> result { key, member, kIsOptional<M> ? Presence::Optional : Presence::Required };
    result.holder = holder;
    return result;
}

template<typename T>
concept DeclaredRecord = requires { Record<T>::fields; };

}
