/*
 * Pins the line protocol spoken with a worker, from the bytes of a request to the typed record
 * taken from a response. The response tests follow the path of a line: read_response_line gives an
 * envelope or a read error, validate judges the envelope, and into_result consumes it and gives a
 * record or a ProtocolError. Each stage is tested apart from the next, so a line that reads well
 * may still be refused by validate, and the into_result tests do not call validate first. The
 * error texts are compared in full, down to the column, so rewording a message breaks these
 * tables.
 */
#include "core/protocol.h"

#include "core/protocol_records.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

struct RequestCase {
    std::string_view name;
    // Goes through request_id to become the id on the line: 1 gives req-1.
    uint64_t number;
    std::string_view method;
    json params;
    std::string_view line;
};

void PrintTo(RequestCase const& c, std::ostream* out) { *out << c.name; }

class RequestLines : public testing::TestWithParam<RequestCase> { };

TEST_P(RequestLines, AreWrittenByteForByte)
{
    auto const& c = GetParam();
    auto const line = core::write_request_line({ .id = core::request_id(c.number), .method = std::string(c.method), .params = c.params });
    ASSERT_TRUE(line) << line.error().text();
    EXPECT_EQ(*line, c.line);
}

json transcribe_params()
{
    // Built in another order than the one on the line.
    json params = json::object();
    params["language"] = "zh";
    params["audio_path"] = "/tmp/录音 1.wav";
    // A null member has to appear on the line as null; it is not left out.
    params["context"] = nullptr;
    return params;
}

// Each expected line ends in one line feed, and that must be the only raw one, since it marks the
// end of the request. The line feed inside the context text is therefore written as an escape.
// Params come out in byte order of their keys, whatever order they were built in, and 4.0 keeps
// its point so that the receiver still sees a float. The last id uses the largest uint64_t, which
// has to survive without rounding.
INSTANTIATE_TEST_SUITE_P(Protocol, RequestLines,
    testing::Values(RequestCase { "no_params", 1, "health", json::object(), "{\"version\":1,\"id\":\"req-1\",\"method\":\"health\",\"params\":{}}\n" },
        RequestCase { "load", 2, "load", json { { "engine", "mlx" } }, "{\"version\":1,\"id\":\"req-2\",\"method\":\"load\",\"params\":{\"engine\":\"mlx\"}}\n" },
        RequestCase { "sorted_keys", 3, "transcribe", transcribe_params(),
            "{\"version\":1,\"id\":\"req-3\",\"method\":\"transcribe\",\"params\":{\"audio_path\":\"/tmp/录音 1.wav\",\"context\":null,\"language\":\"zh\"}}\n" },
        RequestCase { "floats_keep_their_point", 4, "stream_start",
            json { { "finalization_mode", "accuracy" }, { "endpointing_mode", "energy" }, { "language", "zh" }, { "context", "" }, { "chunk_size_seconds", 4.0 },
                { "max_context_seconds", 30.0 } },
            "{\"version\":1,\"id\":\"req-4\",\"method\":\"stream_start\",\"params\":{\"chunk_size_seconds\":4.0,\"context\":\"\",\"endpointing_mode\":\"energy\","
            "\"finalization_mode\":\"accuracy\",\"language\":\"zh\",\"max_context_seconds\":30.0}}\n" },
        RequestCase { "escapes_keep_one_line", 5, "transcribe", json { { "context", "第一行\n第二行\t\"引号\"\\/\x01\x1f\r\b\f" } },
            "{\"version\":1,\"id\":\"req-5\",\"method\":\"transcribe\",\"params\":{\"context\":\"第一行\\n第二行\\t\\\"引号\\\"\\\\/\\u0001\\u001f\\r\\b\\f\"}}\n" },
        RequestCase { "integers", 18446744073709551615u, "stream_feed", json { { "sample_rate", 48000 }, { "pcm_s16le_base64", "AAD//w==" } },
            "{\"version\":1,\"id\":\"req-18446744073709551615\",\"method\":\"stream_feed\",\"params\":{\"pcm_s16le_base64\":\"AAD//w==\",\"sample_rate\":48000}}\n" }));

// The parameterized suite is registered as Protocol/RequestLines, so this plain test can use the
// same name without mixing two fixtures in one suite.
TEST(RequestLines, RefuseWhatCannotBeWrittenFaithfully)
{
    // A bad byte is an error here and is not replaced by U+FFFD, because a path with a replaced
    // byte would name a different file.
    EXPECT_EQ(core::write_request_line({ .id = "req-1", .method = "transcribe", .params = { { "audio_path", "/tmp/\xFF.wav" } } }).error().text(),
        "string is not valid UTF-8");
    // The id is held to the same rule as the params, here with a two-byte character cut after its
    // first byte.
    EXPECT_EQ(core::write_request_line({ .id = "req-\xC3", .method = "health" }).error().text(), "string is not valid UTF-8");
    EXPECT_EQ(core::write_request_line({ .id = "req-1", .method = "health", .params = nullptr }).error().text(), "request params must be a JSON object");
}

// Response lines.

TEST(ResponseLines, ReadTheEnvelope)
{
    // White space around the object is accepted, an unknown field is skipped whatever it holds,
    // and an error of null counts as no error. The key b appears twice inside result, where that
    // is allowed; a repeated field of the envelope itself is refused, as the duplicate id row in
    // the table below shows.
    auto const response = core::read_response_line(
        " \t{\"extra\":[1,{\"x\":null}],\"version\":1,\"id\":\"req-7\",\"result\":{\"b\":1,\"a\":[2.5,-3],\"b\":\"last\"},\"error\":null}\r\n");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->version, 1u);
    EXPECT_EQ(response->id, "req-7");
    EXPECT_FALSE(response->error);
    ASSERT_TRUE(response->result);
    // A generic value: keys in byte order, the last of repeated keys kept.
    EXPECT_EQ(response->result->to_nlohmann(), json::parse(R"({"a":[2.5,-3],"b":"last"})"));

    auto const failed = core::read_response_line(R"({"version":1,"id":"req-8","error":{"code":"busy","message":"忙","details":{"n":1}}})");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->result);
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code, "busy");
    EXPECT_EQ(failed->error->message, "忙");
    EXPECT_EQ(failed->error->details->to_nlohmann(), json({ { "n", 1 } }));

    // The envelope may also be an array, read by position as version, id, result and error. The
    // error object has an array form as well, with code, message and details, and null details
    // come back as nullopt.
    auto const array = core::read_response_line(R"([1,"req-9",null,["busy","m",null]])");
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->error, (core::ProtocolError { "busy", "m", std::nullopt }));
}

TEST(ResponseLines, TrailingUnicodeWhiteSpaceIsStripped)
{
    // E3 80 80 is the ideographic space U+3000 and C2 85 is the next-line character U+0085,
    // neither of which JSON counts as white space. They are dropped at the end of the line only:
    // the table below has a no-break space in front of the object, and that fails at column 1.
    auto const response = core::read_response_line("{\"version\":1,\"id\":\"a\",\"result\":{}} \t\r\xE3\x80\x80\xC2\x85\n");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->id, "a");
}

// Two suites share this type. For UnreadableLines the event is the full text of the read error;
// for Validation it is the verdict's text, or the word valid.
struct LineCase {
    std::string_view line;
    std::string_view event;
};

void PrintTo(LineCase const& c, std::ostream* out) { *out << c.line; }

class UnreadableLines : public testing::TestWithParam<LineCase> { };

TEST_P(UnreadableLines, GiveTheReadersMessage)
{
    auto const response = core::read_response_line(GetParam().line);
    ASSERT_FALSE(response);
    // event_text puts the JSON prefix in front of a parse error but not in front of the UTF-8
    // error, while message, used further down, holds the bare text.
    EXPECT_EQ(response.error().event_text(), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Protocol, UnreadableLines,
    testing::Values(LineCase { "\n", "invalid worker response JSON: EOF while parsing a value at line 1 column 0" },
        LineCase { "   \r\n", "invalid worker response JSON: EOF while parsing a value at line 1 column 0" },
        LineCase { "INFO loading model\n", "invalid worker response JSON: expected value at line 1 column 1" },
        LineCase { "\xC2\xA0{\"version\":1,\"id\":\"a\",\"result\":{}}", "invalid worker response JSON: expected value at line 1 column 1" },
        LineCase { "{\"version\":1,\n", "invalid worker response JSON: EOF while parsing a value at line 1 column 13" },
        LineCase { R"({"version":"1","id":"a","result":{}})", "invalid worker response JSON: invalid type: string \"1\", expected u32 at line 1 column 14" },
        LineCase { R"({"version":1.0,"id":"a","result":{}})", "invalid worker response JSON: invalid type: floating point `1.0`, expected u32 at line 1 column 14" },
        LineCase { R"({"version":-1,"id":"a","result":{}})", "invalid worker response JSON: invalid value: integer `-1`, expected u32 at line 1 column 13" },
        LineCase { R"({"version":4294967296,"id":"a","result":{}})", "invalid worker response JSON: invalid value: integer `4294967296`, expected u32 at line 1 column 21" },
        LineCase { R"({"version":1,"id":5,"result":{}})", "invalid worker response JSON: invalid type: integer `5`, expected a string at line 1 column 19" },
        LineCase { R"({"Version":1,"id":"a","result":{}})", "invalid worker response JSON: missing field `version` at line 1 column 34" },
        LineCase { R"({"id":"a","result":{}})", "invalid worker response JSON: missing field `version` at line 1 column 22" },
        LineCase { R"({"version":1,"result":{}})", "invalid worker response JSON: missing field `id` at line 1 column 25" },
        LineCase { R"({"result":{}})", "invalid worker response JSON: missing field `version` at line 1 column 13" },
        LineCase { R"({"version":1,"id":"a","id":"b","result":{}})", "invalid worker response JSON: duplicate field `id` at line 1 column 26" },
        LineCase { R"({"version":1,"id":"a","error":{"code":"x"}})", "invalid worker response JSON: missing field `message` at line 1 column 42" },
        LineCase { R"({"version":1,"id":"a","error":{"message":"m"}})", "invalid worker response JSON: missing field `code` at line 1 column 45" },
        LineCase { R"({"version":1,"id":"a","error":{"code":"x","code":"y","message":"m"}})", "invalid worker response JSON: duplicate field `code` at line 1 column 48" },
        LineCase { R"({"version":1,"id":"a","error":"boom"})", "invalid worker response JSON: invalid type: string \"boom\", expected struct ProtocolError at line 1 column 36" },
        LineCase { R"({"version":1,"id":"a","error":["x"]})", "invalid worker response JSON: invalid length 1, expected struct ProtocolError with 3 elements at line 1 column 35" },
        LineCase { R"({"version":1,"id":"a","result":{}} x)", "invalid worker response JSON: trailing characters at line 1 column 36" },
        LineCase { R"({"version":1,"id":"a","result":{}}{"version":1})", "invalid worker response JSON: trailing characters at line 1 column 35" },
        LineCase { R"({"version":1,"id":"a","result":NaN})", "invalid worker response JSON: expected value at line 1 column 32" },
        LineCase { R"({"version":1,"id":"a","result":[Infinity]})", "invalid worker response JSON: expected value at line 1 column 33" },
        LineCase { R"({"version":1,"id":"a","result":-Infinity})", "invalid worker response JSON: invalid number at line 1 column 33" },
        LineCase { R"({"version":1,"id":"a","result":{"x":1,"x":1e999}})", "invalid worker response JSON: number out of range at line 1 column 47" },
        LineCase { R"([1,"a",null])", "invalid worker response JSON: invalid length 3, expected struct WorkerResponse with 4 elements at line 1 column 12" },
        LineCase { R"([1,"a",null,null,5])", "invalid worker response JSON: trailing characters at line 1 column 18" },
        LineCase { "5", "invalid worker response JSON: invalid type: integer `5`, expected struct WorkerResponse at line 1 column 1" },
        LineCase { "\"ok\"", "invalid worker response JSON: invalid type: string \"ok\", expected struct WorkerResponse at line 1 column 4" },
        // Bytes that are not text fail as a read error, with no JSON prefix.
        LineCase { "{\"version\":1,\"id\":\"\xFF\",\"result\":{}}\n", "stream did not contain valid UTF-8" },
        LineCase { "\xED\xA0\x80\n", "stream did not contain valid UTF-8" }));

TEST(ResponseLines, DeepOrHugeValuesNeverCrash)
{
    // The text before the brackets has 31 bytes, so column 158 is the 127th bracket. With the
    // envelope's own brace that makes 128 levels, and there the reader gives up with an error
    // before the nesting can use up the stack.
    auto const deep = "{\"version\":1,\"id\":\"a\",\"result\":" + std::string(100000, '[') + "}";
    EXPECT_EQ(core::read_response_line(deep).error().message, "recursion limit exceeded at line 1 column 158");
    // A field that is skipped is not held to the depth limit: the same 100000 brackets, now
    // closed, are accepted under an unknown name. Code that skipped by calling itself once per
    // bracket could overflow the stack here.
    auto const skipped = "{\"version\":1,\"id\":\"a\",\"other\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"result\":{}}";
    EXPECT_TRUE(core::read_response_line(skipped));
    // The column is 11 bytes of text plus 5000 digits, so the whole number is read before it is
    // refused.
    auto const digits = "{\"version\":" + std::string(5000, '9') + "}";
    EXPECT_EQ(core::read_response_line(digits).error().message, "number out of range at line 1 column 5011");
    auto const long_text = "{\"version\":1,\"id\":\"" + std::string(1 << 20, 'x') + "\",\"result\":{}}";
    EXPECT_EQ(core::read_response_line(long_text).value().id.size(), size_t { 1 } << 20);
}

// Validation, in its fixed order.

class Validation : public testing::TestWithParam<LineCase> { };

TEST_P(Validation, ChecksInOrder)
{
    auto const response = core::read_response_line(GetParam().line);
    // The line has to be readable, since a failure at this stage comes from the reader and would
    // say nothing about validate.
    ASSERT_TRUE(response) << response.error().message;
    auto const verdict = response->validate();
    EXPECT_EQ(verdict ? std::string("valid") : verdict.error().text(), GetParam().event);
}

// The version is checked first: version 2 with an empty id, and version 0 with neither result nor
// error, both report the version. A result of null counts as absent, so alone it fails, while an
// error of null beside a result does no harm. Only an empty id is refused; a single space passes.
// The result's shape is not looked at, which is why 5 is valid here and would fail only when a
// record is read from it.
INSTANTIATE_TEST_SUITE_P(Protocol, Validation,
    testing::Values(LineCase { R"({"version":1,"id":"a","result":{}})", "valid" }, LineCase { R"({"version":1,"id":"a","result":{},"error":null})", "valid" },
        LineCase { R"({"version":1,"id":" ","result":5})", "valid" },
        LineCase { R"({"version":1,"id":"a","error":{"code":"c","message":"m"}})", "valid" },
        LineCase { R"({"version":1,"id":"a","result":null})", "response must contain exactly one of result or error" },
        LineCase { R"({"version":1,"id":"a"})", "response must contain exactly one of result or error" },
        LineCase { R"({"version":1,"id":"a","result":{},"error":{"code":"c","message":"m"}})", "response must not contain both result and error" },
        LineCase { R"({"version":1,"id":"","result":{}})", "response id is empty" },
        LineCase { R"({"version":2,"id":"","result":{}})", "unsupported worker protocol version: 2" },
        LineCase { R"({"version":0,"id":"a"})", "unsupported worker protocol version: 0" }));

TEST(Validation, UnsupportedVersionCarriesTheNumber)
{
    // The envelope is built by hand with the largest uint32_t, to show that the number reaches
    // both version() and the text unchanged.
    core::WorkerResponse response { .version = 4294967295u, .id = "a", .result = core::json::JsonValue::object() };
    auto const verdict = response.validate();
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().version(), 4294967295u);
    EXPECT_EQ(verdict.error().text(), "unsupported worker protocol version: 4294967295");
    // Errors with a fixed text have no number to carry, so version() gives nullopt and callers
    // must test it before use.
    EXPECT_EQ(core::ProtocolValidationError::fixed(core::ProtocolValidationError::kEmptyId).version(), std::nullopt);
}

// into_result and the six records.

template<typename T>
std::expected<T, core::ProtocolError> result_of(std::string_view result)
{
    // The result text is pasted into the line as it stands, so it must be valid JSON. Any record
    // can then be tested through the same reader that handles real lines.
    auto response = core::read_response_line("{\"version\":1,\"id\":\"req-1\",\"result\":" + std::string(result) + "}");
    // This code differs from invalid_response, so a typing mistake in a table's JSON fails the
    // check in shape_error and is not taken for a shape error.
    if (!response)
        return std::unexpected(core::ProtocolError { "unreadable", response.error().message, std::nullopt });
    // into_result is called on an rvalue and uses up the response, which must not be read
    // afterwards.
    return std::move(*response).into_result<T>();
}

template<typename T>
std::string shape_error(std::string_view result)
{
    auto const record = result_of<T>(result);
    if (record)
        return "ok";
    // EXPECT is needed here because ASSERT returns without a value and so can't be used in a
    // function that returns a string.
    EXPECT_EQ(record.error().code, "invalid_response");
    EXPECT_FALSE(record.error().details);
    return record.error().message;
}

struct ShapeCase {
    std::string_view name;
    // Points to shape_error for one record type. A parameterized suite has a single parameter
    // type, and the pointer lets rows for different records share one table.
    std::string (*read)(std::string_view);
    std::string_view result;
    std::string_view message;
};

void PrintTo(ShapeCase const& c, std::ostream* out) { *out << c.name; }

class ResultShapes : public testing::TestWithParam<ShapeCase> { };

TEST_P(ResultShapes, AreCheckedByTheRecordRules) { EXPECT_EQ(GetParam().read(GetParam().result), GetParam().message); }

// model_path is left out and the record is still accepted, so that field is optional in an object.
// The array form has no names to go by and needs a null in its place.
constexpr std::string_view kHealth = R"({"worker_ready":true,"engine":"mock","engine_available":true,"model_loaded":false,"protocol_version":1})";
// audio_seconds and wall_seconds are written as integers on purpose: a floating-point field
// accepts them, and ReadsEachRecord expects 1.0 and 2.0.
constexpr std::string_view kStreaming = R"({"text":"t","stable_text":"s","language":"zh","chunks_processed":3,"audio_seconds":1,)"
                                        R"("latency_seconds":0.5,"last_latency_seconds":0.25,"wall_seconds":2,"engine":"mock","finalized":false})";

// These messages have no line or column, because the record is read from a parsed value and not
// from text. Keys are visited in sorted order: health_sorted_visit has two bad fields, and engine
// is reported although worker_ready stands first in the text. With engine and protocol_version
// both missing, only engine is named. Numbers are strict in one direction: 3.0 is refused for an
// integer field as a wrong type, and -1 as a wrong value. An optional field may be absent or null,
// but a value of the wrong type in it is still an error.
INSTANTIATE_TEST_SUITE_P(Protocol, ResultShapes,
    testing::Values(ShapeCase { "health", shape_error<core::HealthInfo>, kHealth, "ok" },
        ShapeCase { "health_extra_keys", shape_error<core::HealthInfo>, R"({"worker_ready":true,"engine":"mock","engine_available":true,"model_loaded":false,"protocol_version":1,"x":[]})", "ok" },
        ShapeCase { "health_array", shape_error<core::HealthInfo>, R"([true,"mock",true,false,null,1])", "ok" },
        ShapeCase { "health_array_short", shape_error<core::HealthInfo>, R"([true,"mock",true,false,null])",
            "worker result has an unexpected shape: invalid length 5, expected struct HealthInfo with 6 elements" },
        ShapeCase { "health_array_long", shape_error<core::HealthInfo>, R"([true,"mock",true,false,null,1,2])",
            "worker result has an unexpected shape: invalid length 7, expected fewer elements in array" },
        ShapeCase { "health_string", shape_error<core::HealthInfo>, R"("mock")", "worker result has an unexpected shape: invalid type: string \"mock\", expected struct HealthInfo" },
        ShapeCase { "health_missing_two", shape_error<core::HealthInfo>, R"({"worker_ready":true,"engine_available":true,"model_loaded":false})",
            "worker result has an unexpected shape: missing field `engine`" },
        ShapeCase { "health_sorted_visit", shape_error<core::HealthInfo>, R"({"worker_ready":"yes","engine":5,"engine_available":true,"model_loaded":false,"protocol_version":1})",
            "worker result has an unexpected shape: invalid type: integer `5`, expected a string" },
        ShapeCase { "health_model_path", shape_error<core::HealthInfo>, R"({"model_path":5,"worker_ready":true,"engine":"mock","engine_available":true,"model_loaded":false,"protocol_version":1})",
            "worker result has an unexpected shape: invalid type: integer `5`, expected a string" },
        ShapeCase { "health_version_float", shape_error<core::HealthInfo>, R"({"worker_ready":true,"engine":"mock","engine_available":true,"model_loaded":false,"protocol_version":1.0})",
            "worker result has an unexpected shape: invalid type: floating point `1.0`, expected u32" },
        ShapeCase { "load_missing_unread_field", shape_error<core::LoadInfo>, R"({"ready":true,"engine":"mlx","model_loaded":true,"load_duration_seconds":1.5})",
            "worker result has an unexpected shape: missing field `already_loaded`" },
        ShapeCase { "load_null_bool", shape_error<core::LoadInfo>, R"({"ready":null,"engine":"mlx","model_loaded":true,"already_loaded":false,"load_duration_seconds":1.5})",
            "worker result has an unexpected shape: invalid type: null, expected a boolean" },
        ShapeCase { "transcription_duration_text", shape_error<core::TranscriptionInfo>, R"({"text":"","language":"zh","duration_seconds":"1","latency_seconds":1,"engine":"mock"})",
            "worker result has an unexpected shape: invalid type: string \"1\", expected f64" },
        ShapeCase { "transcription_null_text", shape_error<core::TranscriptionInfo>, R"({"text":null,"language":"zh","latency_seconds":1,"engine":"mock"})",
            "worker result has an unexpected shape: invalid type: null, expected a string" },
        ShapeCase { "streaming", shape_error<core::StreamingTranscriptionInfo>, kStreaming, "ok" },
        ShapeCase { "streaming_chunks_float", shape_error<core::StreamingTranscriptionInfo>,
            R"({"text":"t","stable_text":"s","language":"zh","chunks_processed":3.0,"audio_seconds":1,"latency_seconds":0.5,"last_latency_seconds":0.25,"wall_seconds":2,"engine":"mock","finalized":false})",
            "worker result has an unexpected shape: invalid type: floating point `3.0`, expected u64" },
        ShapeCase { "streaming_chunks_negative", shape_error<core::StreamingTranscriptionInfo>,
            R"({"text":"t","stable_text":"s","language":"zh","chunks_processed":-1,"audio_seconds":1,"latency_seconds":0.5,"last_latency_seconds":0.25,"wall_seconds":2,"engine":"mock","finalized":false})",
            "worker result has an unexpected shape: invalid value: integer `-1`, expected u64" },
        ShapeCase { "cancel_array_empty", shape_error<core::StreamCancelInfo>, "[]",
            "worker result has an unexpected shape: invalid length 0, expected struct StreamCancelInfo with 1 element" },
        ShapeCase { "shutdown_missing", shape_error<core::ShutdownAck>, "{}", "worker result has an unexpected shape: missing field `shutting_down`" },
        ShapeCase { "shutdown_number", shape_error<core::ShutdownAck>, R"({"shutting_down":1})",
            "worker result has an unexpected shape: invalid type: integer `1`, expected a boolean" }));

TEST(IntoResult, ReadsEachRecord)
{
    EXPECT_EQ(result_of<core::HealthInfo>(R"({"worker_ready":true,"engine":"mlx","engine_available":false,"model_loaded":true,"model_path":"/m","protocol_version":1})").value(),
        (core::HealthInfo { true, "mlx", false, true, "/m", 1 }));
    // The array form gives the same record, read by position, with null in fifth place becoming
    // nullopt.
    EXPECT_EQ(result_of<core::HealthInfo>(R"([true,"mock",true,false,null,1])").value(), (core::HealthInfo { true, "mock", true, false, std::nullopt, 1 }));
    // The integer 2 is read as 2.0, and the last member, which has no key in this text, is left as
    // nullopt.
    EXPECT_EQ(result_of<core::LoadInfo>(R"({"ready":true,"engine":"mlx","model_loaded":true,"already_loaded":false,"load_duration_seconds":2})").value(),
        (core::LoadInfo { true, "mlx", true, false, 2.0, std::nullopt }));
    // A null duration is kept apart from zero: it becomes nullopt.
    EXPECT_EQ(result_of<core::TranscriptionInfo>(R"({"text":"你好","language":"zh","duration_seconds":null,"latency_seconds":2,"engine":"mock"})").value(),
        (core::TranscriptionInfo { "你好", "zh", std::nullopt, 2.0, "mock" }));
    EXPECT_EQ(result_of<core::TranscriptionInfo>(R"(["a","en",1.5,0.25,"mlx"])").value(), (core::TranscriptionInfo { "a", "en", 1.5, 0.25, "mlx" }));
    EXPECT_EQ(result_of<core::StreamingTranscriptionInfo>(kStreaming).value(),
        (core::StreamingTranscriptionInfo { "t", "s", "zh", 3, 1.0, 0.5, 0.25, 2.0, "mock", false }));
    // The last of repeated keys inside a result wins.
    EXPECT_TRUE(result_of<core::StreamCancelInfo>(R"({"cancelled":false,"cancelled":true})").value().cancelled);
    // Even a record with one field has an array form.
    EXPECT_TRUE(result_of<core::ShutdownAck>(R"([true])").value().shutting_down);
}

TEST(IntoResult, ErrorObjectWinsAndAbsentResultIsReported)
{
    // validate would refuse this envelope for having both parts. into_result does not depend on
    // that check and settles the matter itself.
    auto failed = core::read_response_line(R"({"version":1,"id":"a","result":{"cancelled":true},"error":{"code":"busy","message":"m","details":[1]}})").value();
    // The result here would make a good StreamCancelInfo, so getting the error shows that
    // into_result looks at the error first. The worker's code, message and details are passed on
    // as they came, not wrapped in invalid_response.
    auto const error = std::move(failed).into_result<core::StreamCancelInfo>();
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().code, "busy");
    EXPECT_EQ(error.error().message, "m");
    EXPECT_EQ(error.error().details->to_nlohmann(), json::array({ 1 }));

    // With neither part present, a caller that skipped validate still gets an error and not a
    // record full of defaults.
    auto const missing = core::WorkerResponse { .version = 1, .id = "a" }.into_result<core::ShutdownAck>();
    EXPECT_EQ(missing.error(), (core::ProtocolError { "invalid_response", "worker response did not contain a result", std::nullopt }));
}

}
