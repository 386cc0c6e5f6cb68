// PortAudioInputStream: one open PortAudio input stream and the callbacks
// it feeds. Built by PortAudioDevice (portaudio_host.h); see there for the
// behaviour. The stream's PortAudio callbacks run on PortAudio's capture
// thread behind the noexcept filter; the rest is called by the owner.
#pragma once

#include "platform/audio_host.h"
#include "platform/linux/portaudio_library.h"

#include <atomic>
#include <memory>

struct PaStreamCallbackTimeInfo;

namespace platform {

struct PortAudioInputParameters {
    int device { -1 };
    StreamConfig config;
    double suggested_latency { 0 };
};

class PortAudioInputStream final : public AudioInputStream {
public:
    static core::ErrorOr<std::unique_ptr<AudioInputStream>> open(std::shared_ptr<PortAudioLibrary> library,
        PortAudioInputParameters const& parameters, InputDataCallback data, StreamErrorCallback error);

    ~PortAudioInputStream() override;

    core::ErrorOr<void> play() override;

private:
    PortAudioInputStream(std::shared_ptr<PortAudioLibrary> library, std::uint16_t channels, InputDataCallback data, StreamErrorCallback error);

    static int on_buffer(void const* input, void* output, unsigned long frames, PaStreamCallbackTimeInfo const* time, unsigned long flags, void* self) noexcept;
    static void on_finished(void* self) noexcept;

    std::shared_ptr<PortAudioLibrary> m_library;
    std::uint16_t m_channels;
    InputDataCallback m_data;
    StreamErrorCallback m_error;
    void* m_handle { nullptr };
    // Set before the owner stops the stream, so that its end is not
    // taken for a failure.
    std::atomic<bool> m_closing { false };
};

}
