// Records as JSON: lists as arrays of records, each written by its own
// `write_json`, in order; and a record as an nlohmann value for replies
// that are assembled as values. Pure; any thread.
#pragma once

#include "desktop/repository/record_writer.h"

#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

template<typename Record>
void write_list(RecordWriter& writer, std::span<Record const> records)
{
    writer.begin_array();
    for (auto const& record : records)
        record.write_json(writer);
    writer.end_array();
}

template<typename Record>
std::string compact_record(Record const& record)
{
    RecordWriter writer(RecordWriter::Layout::Compact);
    record.write_json(writer);
    return writer.take();
}

// Read back from the record's own text, so that the members and their
// forms are described once; the text is valid JSON by construction.
template<typename Record>
nlohmann::ordered_json record_json_value(Record const& record)
{
    return nlohmann::ordered_json::parse(compact_record(record));
}

template<typename Record>
std::string compact_list(std::span<Record const> records)
{
    RecordWriter writer(RecordWriter::Layout::Compact);
    write_list(writer, records);
    return writer.take();
}

}
