/*
 * Answers typed read requests from a JSON tree already in memory. Each request checks the value's
 * kind and gives back its content or an error describing what was found and what was expected. For
 * arrays and records a new decoder is made around each child and passed to the caller's callback,
 * whose first error ends the walk. Nothing is consumed, so a request can be repeated on the same
 * decoder.
 */
#include "core/json_value_decoder.h"

#include "core/json_messages.h"

#include <memory>

namespace core::json {

namespace {

std::unexpected<ReadError> wrong_type(JsonValue const& value, std::string_view expected)
{
    return read_error(message::invalid_type(message::describe(value), expected));
}

// The result is the position in `names`, so the order of that table is part of its meaning.
std::optional<size_t> variant_index(std::span<std::string_view const> names, std::string_view name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return std::nullopt;
}

}

ReadResult<bool> ValueDecoder::read_bool()
{
    // The test is whether a boolean is present, not whether it is true; a stored false is returned
    // as a success.
    if (auto const value = m_value.as_bool())
        return *value;
    return wrong_type(m_value, message::kExpectBool);
}

ReadResult<std::string> ValueDecoder::read_string()
{
    if (auto const* value = m_value.as_string())
        return *value;
    return wrong_type(m_value, message::kExpectString);
}

ReadResult<uint64_t> ValueDecoder::read_unsigned(uint64_t max, std::string_view type_name)
{
    // A wrong kind and a number out of range get different errors. With a max of 255, 1.0 is a
    // wrong type, while 256 and -1 are invalid values, -1 because as_u64 gives nothing for it.
    if (!m_value.is_integer())
        return wrong_type(m_value, type_name);
    if (auto const value = m_value.as_u64(); value && *value <= max)
        return *value;
    return read_error(message::invalid_value(message::describe(m_value), type_name));
}

ReadResult<double> ValueDecoder::read_f64()
{
    if (auto const value = m_value.as_double())
        return *value;
    return wrong_type(m_value, message::kExpectF64);
}

ReadResult<bool> ValueDecoder::take_null() { return m_value.is_null(); }

ReadResult<void> ValueDecoder::read_sequence(FunctionRef<ReadResult<void>(Decoder&)> element)
{
    auto const* elements = m_value.as_array();
    if (!elements)
        return wrong_type(m_value, message::kExpectSequence);
    for (auto const& item : *elements) {
        // The decoder lives for one iteration, so the callback must not keep a reference to it.
        ValueDecoder decoder(item);
        TRY(element(decoder));
    }
    return {};
}

ReadResult<void> ValueDecoder::read_record(RecordShape const& shape, RecordVisitor& visitor)
{
    if (auto const* elements = m_value.as_array()) {
        for (size_t i = 0; i < shape.fields.size(); ++i) {
            // In the array form, element i belongs to field i. With three fields and two elements,
            // fields 0 and 1 are read, then the visitor gets 2, the first field without an
            // element, and decides the outcome.
            if (i == elements->size())
                return visitor.end_of_elements(i);
            ValueDecoder decoder((*elements)[i]);
            TRY(visitor.read_field(i, decoder));
        }
        if (elements->size() > shape.fields.size())
            return read_error(message::invalid_length(elements->size(), message::kExpectFewerElements));
        return {};
    }
    if (auto const* members = m_value.as_object()) {
        // The flags start as false, and a plain bool array can be passed on as a span, which
        // std::vector<bool> could not.
        auto const seen = std::make_unique<bool[]>(shape.fields.size());
        for (auto const& member : *members) {
            std::optional<size_t> index;
            for (size_t i = 0; i < shape.fields.size() && !index; ++i) {
                auto const& field = shape.fields[i];
                // An empty alias means there is none; without that check, a member with an empty
                // key would match such a field.
                if (field.key == member.key || (!field.alias.empty() && field.alias == member.key))
                    index = i;
            }
            if (!index)
                continue;
            // Key and alias lead to the same index, so a record holding both is refused as a
            // duplicate. Unknown members were skipped above and may repeat.
            if (seen[*index])
                return read_error(message::duplicate_field(shape.fields[*index].key));
            ValueDecoder decoder(member.value);
            TRY(visitor.read_field(*index, decoder));
            seen[*index] = true;
        }
        return visitor.end_of_members(std::span<bool const>(seen.get(), shape.fields.size()));
    }
    return wrong_type(m_value, message::struct_expected(shape.name));
}

ReadResult<size_t> ValueDecoder::read_variant(std::span<std::string_view const> names)
{
    std::string_view name;
    JsonValue const* unit = nullptr;
    if (auto const* text = m_value.as_string()) {
        name = *text;
    } else if (auto const* members = m_value.as_object()) {
        if (members->size() != 1)
            return read_error(message::invalid_value(message::kFoundMap, message::kExpectSingleKeyMap));
        name = members->front().key;
        unit = &members->front().value;
    } else {
        return wrong_type(m_value, message::kExpectStringOrMap);
    }
    auto const index = variant_index(names, name);
    if (!index)
        return read_error(message::unknown_variant(name, names));
    // The object form carries the name as its only key and must hold null, as in {"fast": null}.
    // The name is checked first, so an unknown one is reported whatever its value is.
    if (unit && !unit->is_null())
        return wrong_type(*unit, message::kExpectUnit);
    return *index;
}

}
