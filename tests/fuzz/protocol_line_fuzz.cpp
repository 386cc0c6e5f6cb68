// Any line of worker output: reading it must give a response or a message,
// never a crash or a hang, and whatever a response holds must survive the
// trip through the writer and the reader unchanged.
#include "core/json_writer.h"
#include "core/protocol.h"
#include "core/protocol_records.h"
#include "tests/fuzz/fuzz_check.h"


namespace {

void check_round_trip(core::json::JsonValue const& value)
{
    auto const text = core::json::write_compact(value.to_nlohmann());
    auto const again = core::json::parse_generic(text);
    fuzz::check(again.has_value());
    fuzz::check(again->to_nlohmann() == value.to_nlohmann());
}

template<typename T>
void read_as(core::WorkerResponse response)
{
    auto const had_error = response.error.has_value();
    auto const record = std::move(response).into_result<T>();
    if (had_error)
        fuzz::check(!record.has_value());
    if (!record.has_value())
        fuzz::check(!record.error().code.empty());
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const line(reinterpret_cast<char const*>(data), size);
    auto const response = core::read_response_line(line);
    if (!response) {
        fuzz::check(!response.error().event_text().empty());
        return 0;
    }
    if (auto const verdict = response->validate(); !verdict)
        fuzz::check(!verdict.error().text().empty());
    if (response->result)
        check_round_trip(*response->result);
    if (response->error && response->error->details)
        check_round_trip(*response->error->details);
    read_as<core::HealthInfo>(*response);
    read_as<core::LoadInfo>(*response);
    read_as<core::TranscriptionInfo>(*response);
    read_as<core::StreamingTranscriptionInfo>(*response);
    read_as<core::StreamCancelInfo>(*response);
    read_as<core::ShutdownAck>(*response);
    return 0;
}
