// The repository's records written from their one field list (the
// `core::json::Record` of json_records.h, which the reader uses too): as
// text through a RecordWriter, members in field order (a nested record as
// its object, a list of records as an array of them); the nlohmann value
// for replies that are assembled as values is json_fields.h's
// `record_json_value`. Include json_records.h (or the record's own reader)
// before instantiating these. Pure; any thread.
#pragma once

#include "core/json_record.h"
#include "desktop/records/json_fields.h"
#include "desktop/repository/record_writer.h"

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace desktop {

template<core::json::DeclaredRecord T>
void write_record(RecordWriter& writer, T const& record);

template<typename Record>
void write_list(RecordWriter& writer, std::span<Record const> records)
{
    writer.begin_array();
    for (auto const& record : records)
        write_record(writer, record);
    writer.end_array();
}

namespace detail {

template<typename Value>
void write_field(RecordWriter& writer, MemberName key, Value const& value)
{
    if constexpr (core::json::DeclaredRecord<Value>) {
        writer.key(key);
        write_record(writer, value);
    } else if constexpr (requires { typename Value::value_type; requires core::json::DeclaredRecord<typename Value::value_type>; }) {
        writer.key(key);
        write_list(writer, std::span<typename Value::value_type const>(value));
    } else {
        writer.member(key, value);
    }
}

}

template<core::json::DeclaredRecord T>
void write_record(RecordWriter& writer, T const& record)
{
    using Fields = std::remove_cvref_t<decltype(core::json::Record<T>::fields)>;
    writer.begin_object();
    // By index, so that every key is a constant the writer checks when the
    // program is compiled.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::write_field(writer, MemberName(std::get<I>(core::json::Record<T>::fields).key), std::get<I>(core::json::Record<T>::fields).of(record)), ...);
    }(std::make_index_sequence<std::tuple_size_v<Fields>> {});
    writer.end_object();
}

template<typename Record>
std::string compact_record(Record const& record)
{
    RecordWriter writer(RecordWriter::Layout::Compact);
    write_record(writer, record);
    return writer.take();
}

template<typename Record>
std::string compact_list(std::span<Record const> records)
{
    RecordWriter writer(RecordWriter::Layout::Compact);
    write_list(writer, records);
    return writer.take();
}

}
