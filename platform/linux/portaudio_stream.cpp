/*
 * Opens a PortAudio input stream whose sample format follows from the type of the data callback,
 * and passes each captured buffer to that callback. open() hands PortAudio the stream's own
 * address, through which the two static callbacks find their object again. Owner calls are
 * serialised by the library's calls() lock, which the callbacks must not take: the destructor
 * holds it while it waits for them to finish.
 */
#include "platform/linux/portaudio_stream.h"

#include "core/exception_filter.h"

#include <portaudio.h>

namespace platform {

namespace {

// Zero stands for a callback type without a PortAudio format; open() turns it into an error.
PaSampleFormat portaudio_format(InputDataCallback const& data)
{
    if (std::holds_alternative<F32DataCallback>(data))
        return paFloat32;
    if (std::holds_alternative<I16DataCallback>(data))
        return paInt16;
    return 0;
}

template<typename Sample, typename Callback>
void deliver(Callback& callback, void const* input, std::size_t samples)
{
    callback(std::span<Sample const>(static_cast<Sample const*>(input), samples));
}

}

PortAudioInputStream::PortAudioInputStream(std::shared_ptr<PortAudioLibrary> library, std::uint16_t channels, InputDataCallback data, StreamErrorCallback error)
    : m_library(std::move(library))
    , m_channels(channels)
    , m_data(std::move(data))
    , m_error(std::move(error))
{
}

core::ErrorOr<std::unique_ptr<AudioInputStream>> PortAudioInputStream::open(std::shared_ptr<PortAudioLibrary> library,
    PortAudioInputParameters const& parameters, InputDataCallback data, StreamErrorCallback error)
{
    // Checked before a stream object exists or PortAudio is called.
    PaSampleFormat const format = portaudio_format(data);
    if (format == 0)
        return std::unexpected(core::Error::message("PortAudio has no unsigned 16-bit sample format"));

    // Declared before the lock, so that on a failure the lock is released
    // before the destructor takes it again to close the stream.
    std::unique_ptr<PortAudioInputStream> stream(new PortAudioInputStream(library, parameters.config.channels, std::move(data), std::move(error)));
    PaStreamParameters input {
        .device = parameters.device,
        .channelCount = parameters.config.channels,
        .sampleFormat = format,
        .suggestedLatency = parameters.suggested_latency,
        .hostApiSpecificStreamInfo = nullptr,
    };
    std::lock_guard lock(library->calls());
    PaStream* handle = nullptr;
    // The address given as user data must stay valid until the stream is closed, which is why the
    // object lives on the heap from the start. With an unspecified buffer size, the number of
    // frames may differ from one callback to the next.
    PaError result = Pa_OpenStream(&handle, &input, nullptr, parameters.config.sample_rate, paFramesPerBufferUnspecified,
        paNoFlag, &PortAudioInputStream::on_buffer, stream.get());
    if (result != paNoError)
        return std::unexpected(core::Error::message(portaudio_error_text(result)));
    // Stored before the next step, so that if setting the finished callback fails, the destructor
    // closes the opened stream.
    stream->m_handle = handle;
    result = Pa_SetStreamFinishedCallback(handle, &PortAudioInputStream::on_finished);
    if (result != paNoError)
        return std::unexpected(core::Error::message(portaudio_error_text(result)));
    return stream;
}

PortAudioInputStream::~PortAudioInputStream()
{
    // Pa_OpenStream failed or was never reached, so there is nothing to close.
    if (m_handle == nullptr)
        return;
    // Must come before the abort, which makes PortAudio run on_finished(); the release store pairs
    // with the acquire load there.
    m_closing.store(true, std::memory_order_release);
    std::lock_guard lock(m_library->calls());
    // Both wait for a callback in progress; a stream that already ended by
    // itself only answers that it is stopped.
    Pa_AbortStream(m_handle);
    // m_library is let go only after this body, so PortAudio is still initialised here.
    Pa_CloseStream(m_handle);
}

core::ErrorOr<void> PortAudioInputStream::play()
{
    std::lock_guard lock(m_library->calls());
    if (PaError const result = Pa_StartStream(m_handle); result != paNoError)
        return std::unexpected(core::Error::message(portaudio_error_text(result)));
    return {};
}

int PortAudioInputStream::on_buffer(void const* input, void*, unsigned long frames, PaStreamCallbackTimeInfo const*, unsigned long, void* self) noexcept
{
    return core::run_logged("the audio input callback", int(paContinue), [&] {
        auto& stream = *static_cast<PortAudioInputStream*>(self);
        // PortAudio may call without input data; that buffer is skipped and the stream goes on.
        if (input == nullptr)
            return int(paContinue);
        // A frame holds one sample per channel: 480 frames of 2 channels are 960 interleaved
        // samples.
        std::size_t const samples = std::size_t(frames) * stream.m_channels;
        std::visit(
            [&]<typename Callback>(Callback& callback) {
                // The variant needs a branch for unsigned samples to compile, though open()
                // refuses such callbacks.
                if constexpr (std::is_same_v<Callback, F32DataCallback>)
                    deliver<float>(callback, input, samples);
                else if constexpr (std::is_same_v<Callback, I16DataCallback>)
                    deliver<std::int16_t>(callback, input, samples);
                else
                    deliver<std::uint16_t>(callback, input, samples);
            },
            stream.m_data);
        return int(paContinue);
    });
}

void PortAudioInputStream::on_finished(void* self) noexcept
{
    core::run_logged("the audio stream-end callback", [&] {
        auto& stream = *static_cast<PortAudioInputStream*>(self);
        if (!stream.m_closing.load(std::memory_order_acquire))
            stream.m_error("the input stream stopped unexpectedly");
    });
}

}
