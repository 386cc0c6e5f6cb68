// PortAudioLibrary: one initialisation of PortAudio, shared by the host,
// its devices and their streams, and the lock that serialises PortAudio's
// calls (its API is not safe to call from several threads at once).
//
// `initialize` runs Pa_Initialize, which scans every ALSA device and so
// takes a few hundred milliseconds; ALSA's messages about the devices it
// probes and finds missing are kept off standard error meanwhile. The
// library is terminated when the last holder lets go. Any thread; take
// `calls()` around every PortAudio call except inside the stream
// callbacks, which PortAudio runs itself.
#pragma once

#include "core/error.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class PortAudioLibrary {
public:
    static core::ErrorOr<std::shared_ptr<PortAudioLibrary>> initialize();

    PortAudioLibrary(PortAudioLibrary const&) = delete;
    PortAudioLibrary& operator=(PortAudioLibrary const&) = delete;
    ~PortAudioLibrary();

    std::mutex& calls() { return m_calls; }

private:
    PortAudioLibrary() = default;

    std::mutex m_calls;
};

// PortAudio's text for an error code; a host API's own error text is added
// for the code that stands for one.
std::string portaudio_error_text(int code);

}
