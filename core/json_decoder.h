// Decoder: one JSON value waiting to be read by a typed reader.
//
// The record readers of json_reader.h are written once against this
// interface and work on both sources: the text decoder (reads as it goes,
// members in text order, messages with " at line L column C") and the value
// decoder (an already parsed JsonValue, members in stored order, messages
// without a position). A decoder belongs to the thread that reads with it.
//
// Each read_* call consumes exactly one value, or fails; after a failure the
// decoder must not be used again.
#pragma once

#include "core/json_value.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace core::json {

// A reading failure. Messages from record rules (missing, duplicate, wrong
// length, unknown variant, a reader's own check) start without a position;
// the text decoder adds the position of the place where it stopped.
struct ReadError {
    std::string message;
    bool positioned { false };
};

template<typename T>
using ReadResult = std::expected<T, ReadError>;

inline std::unexpected<ReadError> read_error(std::string message) { return std::unexpected(ReadError { std::move(message), false }); }

// A non-owning reference to a callable, for the per-element callbacks.
template<typename Signature>
class FunctionRef;

template<typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template<typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& callable)
        : m_object(const_cast<void*>(static_cast<void const*>(&callable)))
        , m_call([](void* object, Args... args) -> R { return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...); })
    {
    }

    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    void* m_object;
    R (*m_call)(void*, Args...);
};

// The keys of one record field: its own key and, optionally, one more key
// that selects the same field.
struct FieldKeys {
    std::string_view key;
    std::string_view alias;
};

struct RecordShape {
    std::string_view name;  // "HealthInfo": messages say "struct HealthInfo"
    std::span<FieldKeys const> fields;
};

class Decoder;

// What a record reader does at each step; the decoder drives it.
class RecordVisitor {
public:
    virtual ~RecordVisitor() = default;
    // The value of field `index` (by key or by position) is next.
    virtual ReadResult<void> read_field(size_t index, Decoder& value) = 0;
    // The array form ended before field `index`.
    virtual ReadResult<void> end_of_elements(size_t index) = 0;
    // The object form ended; `seen` tells which fields were given.
    virtual ReadResult<void> end_of_members(std::span<bool const> seen) = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;

    virtual ReadResult<bool> read_bool() = 0;
    virtual ReadResult<std::string> read_string() = 0;
    // An integer written without fraction or exponent, 0 to `max`;
    // `type_name` ("u32", "u64") is the expected text of the messages.
    virtual ReadResult<uint64_t> read_unsigned(uint64_t max, std::string_view type_name) = 0;
    // Any number, integers included.
    virtual ReadResult<double> read_f64() = 0;
    // True when the value is null, which is then consumed; otherwise the
    // value stays for the next read.
    virtual ReadResult<bool> take_null() = 0;
    // An array; `element` reads each element from the decoder it is given.
    virtual ReadResult<void> read_sequence(FunctionRef<ReadResult<void>(Decoder&)> element) = 0;
    virtual ReadResult<void> read_record(RecordShape const& shape, RecordVisitor& visitor) = 0;
    // A string naming one of `names`, or an object with exactly one member
    // whose key names one and whose value is null. Answers the index.
    virtual ReadResult<size_t> read_variant(std::span<std::string_view const> names) = 0;
    // Any value, checked and dropped.
    virtual ReadResult<void> skip() = 0;
    // Any value, in its generic form.
    virtual ReadResult<JsonValue> read_value() = 0;
};

}
