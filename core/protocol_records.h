// The six result records of the worker protocol and their reading rules.
//
// Plain values; any thread may use them. Each is read from a generic value
// (the response's `result`) by key, members visited in ascending byte
// order, or as an array of its values in declaration order; optional
// fields may be absent or null. `WorkerResponse::into_result<T>()` reads
// them.
#pragma once

#include "core/json_reader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace core {

// The flags are independent: nothing here ties `engine_available` to `model_loaded` or
// `worker_ready`, so a caller must test the one it depends on.
struct HealthInfo {
    bool worker_ready { false };
    std::string engine;
    bool engine_available { false };
    bool model_loaded { false };
    // Absent or null gives nullopt, which compares unequal to an empty string.
    std::optional<std::string> model_path;
    // Part of the result, not of the envelope: `WorkerResponse::validate` compares the response's
    // own `version` and does not look at this one. The initial 0 differs from `kProtocolVersion`,
    // so a default-built record does not claim version 1.
    uint32_t protocol_version { 0 };

    bool operator==(HealthInfo const&) const = default;
};

// As in `HealthInfo`, no rule links the flags; a record with `ready` set and `model_loaded` clear
// is representable.
struct LoadInfo {
    bool ready { false };
    std::string engine;
    bool model_loaded { false };
    bool already_loaded { false };
    double load_duration_seconds { 0 };
    std::optional<std::string> model_path;

    // Compares the seconds exactly, so durations that differ only by rounding make two records
    // unequal.
    bool operator==(LoadInfo const&) const = default;
};

struct TranscriptionInfo {
    std::string text;
    std::string language;
    // Optional, unlike the latency: a missing duration stays distinct from a duration of 0, and
    // must be tested for before use.
    std::optional<double> duration_seconds;
    double latency_seconds { 0 };
    std::string engine;

    bool operator==(TranscriptionInfo const&) const = default;
};

// `text` and `stable_text` are independent strings; nothing here checks that one is a prefix of
// the other.
struct StreamingTranscriptionInfo {
    std::string text;
    std::string stable_text;
    std::string language;
    uint64_t chunks_processed { 0 };
    double audio_seconds { 0 };
    double latency_seconds { 0 };
    double last_latency_seconds { 0 };
    double wall_seconds { 0 };
    std::string engine;
    // Starts false, so a default-built record does not pass for a final one.
    bool finalized { false };

    bool operator==(StreamingTranscriptionInfo const&) const = default;
};

// Can be read from {"cancelled":true} or, in the array form, from [true].
struct StreamCancelInfo {
    bool cancelled { false };

    bool operator==(StreamCancelInfo const&) const = default;
};

struct ShutdownAck {
    bool shutting_down { false };

    bool operator==(ShutdownAck const&) const = default;
};

}

// `into_result<HealthInfo>` reaches this table through `json::from_value`. The specialisation must
// be visible before that call is instantiated, so it stays in the same header as the struct.
template<>
struct core::json::Record<core::HealthInfo> {
    static constexpr std::string_view name = "HealthInfo";
    // Keep this in the order of the struct's members: in the array form the first value is
    // `worker_ready` and the sixth `protocol_version`. Reordering would change what such an array
    // means, while objects are matched by key.
    static constexpr auto fields = std::tuple {
        json::field("worker_ready", &HealthInfo::worker_ready),
        json::field("engine", &HealthInfo::engine),
        json::field("engine_available", &HealthInfo::engine_available),
        json::field("model_loaded", &HealthInfo::model_loaded),
        json::field("model_path", &HealthInfo::model_path),
        json::field("protocol_version", &HealthInfo::protocol_version),
    };
};

template<>
struct core::json::Record<core::LoadInfo> {
    static constexpr std::string_view name = "LoadInfo";
    // Three of these members are bools, so a key paired with the wrong one would still compile and
    // silently misreport the load.
    static constexpr auto fields = std::tuple {
        json::field("ready", &LoadInfo::ready),
        json::field("engine", &LoadInfo::engine),
        json::field("model_loaded", &LoadInfo::model_loaded),
        json::field("already_loaded", &LoadInfo::already_loaded),
        json::field("load_duration_seconds", &LoadInfo::load_duration_seconds),
        json::field("model_path", &LoadInfo::model_path),
    };
};

template<>
struct core::json::Record<core::TranscriptionInfo> {
    static constexpr std::string_view name = "TranscriptionInfo";
    // In the array form the third value is the duration, and a null there keeps the later values
    // in their places.
    static constexpr auto fields = std::tuple {
        json::field("text", &TranscriptionInfo::text),
        json::field("language", &TranscriptionInfo::language),
        json::field("duration_seconds", &TranscriptionInfo::duration_seconds),
        json::field("latency_seconds", &TranscriptionInfo::latency_seconds),
        json::field("engine", &TranscriptionInfo::engine),
    };
};

template<>
struct core::json::Record<core::StreamingTranscriptionInfo> {
    static constexpr std::string_view name = "StreamingTranscriptionInfo";
    // Four neighbouring doubles differ only by name here; check each key against its member
    // pointer when editing, as the types cannot catch a mix-up.
    static constexpr auto fields = std::tuple {
        json::field("text", &StreamingTranscriptionInfo::text),
        json::field("stable_text", &StreamingTranscriptionInfo::stable_text),
        json::field("language", &StreamingTranscriptionInfo::language),
        json::field("chunks_processed", &StreamingTranscriptionInfo::chunks_processed),
        json::field("audio_seconds", &StreamingTranscriptionInfo::audio_seconds),
        json::field("latency_seconds", &StreamingTranscriptionInfo::latency_seconds),
        json::field("last_latency_seconds", &StreamingTranscriptionInfo::last_latency_seconds),
        json::field("wall_seconds", &StreamingTranscriptionInfo::wall_seconds),
        json::field("engine", &StreamingTranscriptionInfo::engine),
        json::field("finalized", &StreamingTranscriptionInfo::finalized),
    };
};

template<>
struct core::json::Record<core::StreamCancelInfo> {
    static constexpr std::string_view name = "StreamCancelInfo";
    static constexpr auto fields = std::tuple { json::field("cancelled", &StreamCancelInfo::cancelled) };
};

template<>
struct core::json::Record<core::ShutdownAck> {
    static constexpr std::string_view name = "ShutdownAck";
    static constexpr auto fields = std::tuple { json::field("shutting_down", &ShutdownAck::shutting_down) };
};
