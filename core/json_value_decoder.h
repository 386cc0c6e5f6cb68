// ValueDecoder: reads an already parsed JsonValue for the typed readers.
//
// Members are visited in the order the value holds them, which for a
// generic value is ascending byte order of the keys. Messages carry no
// position. The decoder only borrows the value; it belongs to the thread
// that reads with it.
#pragma once

#include "core/json_decoder.h"

namespace core::json {

class ValueDecoder final : public Decoder {
public:
    explicit ValueDecoder(JsonValue const& value)
        : m_value(value)
    {
    }

    ReadResult<bool> read_bool() override;
    ReadResult<std::string> read_string() override;
    ReadResult<uint64_t> read_unsigned(uint64_t max, std::string_view type_name) override;
    ReadResult<double> read_f64() override;
    ReadResult<bool> take_null() override;
    ReadResult<void> read_sequence(FunctionRef<ReadResult<void>(Decoder&)> element) override;
    ReadResult<void> read_record(RecordShape const& shape, RecordVisitor& visitor) override;
    ReadResult<size_t> read_variant(std::span<std::string_view const> names) override;
    ReadResult<void> skip() override { return {}; }
    ReadResult<JsonValue> read_value() override { return JsonValue(m_value).generic(); }

private:
    JsonValue const& m_value;
};

}
