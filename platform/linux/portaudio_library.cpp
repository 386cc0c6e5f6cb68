/*
 * Ties one successful Pa_Initialize to one Pa_Terminate through the life of a shared object. Both
 * run under a process-wide mutex, because calls() belongs to an object that does not exist before
 * initialisation.
 */
#include "platform/linux/portaudio_library.h"

#include <alsa/asoundlib.h>
#include <fmt/core.h>
#include <portaudio.h>

namespace platform {

namespace {

// Every initialisation and termination in the process goes through here.
std::mutex g_initialisation;

void ignore_alsa_message(char const*, int, char const*, int, char const*, ...)
{
}

}

core::ErrorOr<std::shared_ptr<PortAudioLibrary>> PortAudioLibrary::initialize()
{
    std::lock_guard lock(g_initialisation);
    snd_lib_error_set_handler(&ignore_alsa_message);
    PaError const result = Pa_Initialize();
    // The handler is global to ALSA; null puts its default back.
    snd_lib_error_set_handler(nullptr);
    // No object is made on failure, so Pa_Terminate is not called for it.
    if (result != paNoError)
        return std::unexpected(core::Error::message(portaudio_error_text(result)));
    return std::shared_ptr<PortAudioLibrary>(new PortAudioLibrary());
}

PortAudioLibrary::~PortAudioLibrary()
{
    std::lock_guard lock(g_initialisation);
    Pa_Terminate();
}

std::string portaudio_error_text(int code)
{
    std::string text = Pa_GetErrorText(code);
    if (code == paUnanticipatedHostError) {
        // PortAudio keeps only the last host error, so ask for the text before releasing the lock
        // held for the failed call.
        if (PaHostErrorInfo const* host = Pa_GetLastHostErrorInfo(); host != nullptr && host->errorText != nullptr && *host->errorText != '\0')
            text = fmt::format("{} ({})", text, host->errorText);
    }
    return text;
}

}
