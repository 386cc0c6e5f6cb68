// AudioHost: the system's audio input, as a recording needs it.
//
// The host answers the default input device; the device tells its display
// name and its default input configuration (channels, rate, sample format)
// and builds an input stream. A stream delivers interleaved buffers of one
// sample format to its data callback, chosen by which callback it was
// given (32-bit float, signed 16-bit or unsigned 16-bit), and reports
// failures it meets while running to its error callback. Nothing is
// delivered before `play`; destroying the stream stops the capture, and
// once the destructor has returned neither callback runs again.
//
// Threads: the host, its devices and streams may be used from any thread,
// one call at a time per object. Both callbacks run on the audio system's
// own capture thread, never on the caller's; they must not block for long
// and must not destroy their own stream. Errors are the platform's own
// texts (English), which the recording puts inside its messages.
#pragma once

#include "core/error.h"
#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

enum class SampleFormat : std::uint8_t {
    I8,
    I16,
    I24,
    I32,
    I64,
    U8,
    U16,
    U32,
    U64,
    F32,
    F64,
};

}

// The format as the platform prints it: "i16", "u16", "f32", ...
template<>
struct core::json::Variants<platform::SampleFormat> {
    static constexpr std::array<std::string_view, 11> names { "i8", "i16", "i24", "i32", "i64", "u8", "u16", "u32", "u64", "f32", "f64" };
};

namespace platform {

struct InputConfig {
    std::uint16_t channels { 0 };
    std::uint32_t sample_rate { 0 };
    SampleFormat sample_format { SampleFormat::F32 };

    bool operator==(InputConfig const&) const = default;
};

struct StreamConfig {
    std::uint16_t channels { 0 };
    std::uint32_t sample_rate { 0 };

    bool operator==(StreamConfig const&) const = default;
};

using F32DataCallback = std::move_only_function<void(std::span<float const>)>;
using I16DataCallback = std::move_only_function<void(std::span<std::int16_t const>)>;
using U16DataCallback = std::move_only_function<void(std::span<std::uint16_t const>)>;
// The alternative held decides the stream's sample format.
using InputDataCallback = std::variant<F32DataCallback, I16DataCallback, U16DataCallback>;
using StreamErrorCallback = std::move_only_function<void(std::string)>;

class AudioInputStream {
public:
    // Stops the capture and waits for a callback in progress.
    virtual ~AudioInputStream() = default;

    virtual core::ErrorOr<void> play() = 0;
};

class AudioInputDevice {
public:
    virtual ~AudioInputDevice() = default;

    virtual std::string name() const = 0;
    virtual core::ErrorOr<InputConfig> default_input_config() = 0;
    // The platform's default buffer size.
    virtual core::ErrorOr<std::unique_ptr<AudioInputStream>> build_input_stream(
        StreamConfig config, InputDataCallback data, StreamErrorCallback error)
        = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    // None when the system has no default input device.
    virtual std::unique_ptr<AudioInputDevice> default_input_device() = 0;
};

}
