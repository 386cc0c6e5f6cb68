// Any bytes through the strict reader: the text form and the generic form
// must agree on whether the text is JSON and on its value, the record
// readers must end in a value or a message, nothing may crash or hang, and
// a value written back must read as the same value.
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/protocol.h"
#include "core/protocol_records.h"
#include "tests/fuzz/fuzz_check.h"


extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const as_written = core::json::parse(text);
    auto const generic = core::json::parse_generic(text);
    fuzz::check(as_written.has_value() == generic.has_value());
    if (!as_written) {
        fuzz::check(as_written.error() == generic.error());
        (void)core::json::from_text<core::WorkerResponse>(text);
        return 0;
    }
    fuzz::check(as_written->to_nlohmann() == generic->to_nlohmann());
    auto const compact = core::json::write_compact(generic->to_nlohmann());
    auto const indented = core::json::write_indented(generic->to_ordered_nlohmann());
    for (auto const& written : { compact, indented }) {
        auto const again = core::json::parse_generic(written);
        fuzz::check(again.has_value());
        fuzz::check(again->to_nlohmann() == generic->to_nlohmann());
    }
    // Records from text and from the parsed value: both must end in a value
    // or a message, whatever the shape.
    (void)core::json::from_text<core::StreamingTranscriptionInfo>(text);
    (void)core::json::from_value<core::StreamingTranscriptionInfo>(*generic);
    (void)core::json::from_text<core::HealthInfo>(text);
    (void)core::json::from_value<core::HealthInfo>(*as_written);
    return 0;
}
