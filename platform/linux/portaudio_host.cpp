/*
 * Finds the default input device and wraps it in an object that describes it and opens streams on
 * it. The host creates the PortAudioLibrary on demand and shares it with each device, which shares
 * it with its streams, so PortAudio stays initialised as long as one of them lives. Device queries
 * run under the library's calls() lock; the host's own mutex guards only the creation of the
 * library.
 */
#include "platform/linux/portaudio_host.h"

#include "platform/linux/portaudio_stream.h"

#include <algorithm>
#include <cmath>

#include <portaudio.h>

namespace platform {

namespace {

class PortAudioDevice final : public AudioInputDevice {
public:
    // Copies the name and latency, because info points to memory that PortAudio owns. The caller
    // holds calls() meanwhile.
    PortAudioDevice(std::shared_ptr<PortAudioLibrary> library, PaDeviceIndex index, PaDeviceInfo const& info)
        : m_library(std::move(library))
        , m_index(index)
        , m_name(info.name != nullptr ? info.name : "")
        , m_latency(info.defaultLowInputLatency)
    {
    }

    std::string name() const override { return m_name; }

    core::ErrorOr<InputConfig> default_input_config() override
    {
        std::lock_guard lock(m_library->calls());
        PaDeviceInfo const* info = Pa_GetDeviceInfo(m_index);
        if (info == nullptr)
            return std::unexpected(core::Error::message("the device is no longer available"));
        // Kept for build_input_stream(), which passes it on as the suggested latency.
        m_latency = info->defaultLowInputLatency;
        double const rate = info->defaultSampleRate;
        // A device with 32 channels yields 2, and a rate of 44100.0 yields 44100. A rate that is
        // not finite, is below 1 or would come near the 32-bit limit becomes 0 instead of an
        // undefined conversion.
        return InputConfig {
            .channels = std::uint16_t(std::clamp(info->maxInputChannels, 0, 2)),
            .sample_rate = std::isfinite(rate) && rate >= 1 && rate < 4.0e9 ? std::uint32_t(std::lround(rate)) : 0,
            .sample_format = SampleFormat::F32,
        };
    }

    core::ErrorOr<std::unique_ptr<AudioInputStream>> build_input_stream(StreamConfig config, InputDataCallback data, StreamErrorCallback error) override
    {
        PortAudioInputParameters parameters { .device = m_index, .config = config, .suggested_latency = m_latency };
        // Called without the lock, since open() takes calls() itself and a std::mutex must not be
        // locked twice by one thread.
        return PortAudioInputStream::open(m_library, parameters, std::move(data), std::move(error));
    }

private:
    std::shared_ptr<PortAudioLibrary> m_library;
    PaDeviceIndex m_index;
    std::string m_name;
    double m_latency;
};

}

std::shared_ptr<PortAudioLibrary> PortAudioHost::library()
{
    std::lock_guard lock(m_mutex);
    if (!m_library) {
        if (auto library = PortAudioLibrary::initialize())
            m_library = std::move(*library);
    }
    return m_library;
}

std::unique_ptr<AudioInputDevice> PortAudioHost::default_input_device()
{
    auto library = this->library();
    if (!library)
        return nullptr;
    std::lock_guard lock(library->calls());
    PaDeviceIndex const index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice)
        return nullptr;
    PaDeviceInfo const* info = Pa_GetDeviceInfo(index);
    if (info == nullptr)
        return nullptr;
    return std::make_unique<PortAudioDevice>(library, index, *info);
}

}
