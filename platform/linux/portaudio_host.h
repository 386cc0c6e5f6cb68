// PortAudioHost: the audio input on PortAudio, which reaches the sound
// server through ALSA's default device (PulseAudio or PipeWire through
// ALSA's pulse plugin).
//
// PortAudio is initialised on the first request for the default device and
// kept from then on; a failed initialisation counts as "no default device"
// and is tried again on the next request. The default configuration takes
// min(the device's input channels, 2) channels, since ALSA's "default"
// often offers 32 or more, the device's default rate rounded to whole
// hertz, and 32-bit float samples; PortAudio has no unsigned 16-bit format,
// so a stream asked for one fails to build. A stream that PortAudio ends
// by itself (the sound server went away) reports "the input stream stopped
// unexpectedly" to its error callback; an input overflow only loses that
// stretch of audio and is not reported. Any thread (see PortAudioLibrary).
#pragma once

#include "platform/audio_host.h"
#include "platform/linux/portaudio_library.h"

#include <memory>
#include <mutex>

namespace platform {

class PortAudioHost final : public AudioHost {
public:
    std::unique_ptr<AudioInputDevice> default_input_device() override;

private:
    std::shared_ptr<PortAudioLibrary> library();

    std::mutex m_mutex;
    std::shared_ptr<PortAudioLibrary> m_library;
};

}
