// The bytes of small audio files for tests that hand a file to the
// stand-in worker, which decodes it the way the real engine does: a WAV
// of mono 16-bit silence, and the start of an MP3 stream (an MPEG-1
// Layer III frame header). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

inline std::string pcm_wav_bytes(std::uint32_t frames, std::uint32_t rate = 16000)
{
    auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::uint32_t const data_bytes = frames * 2;
    std::string wav = "RIFF";
    le(wav, 36 + data_bytes, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);        // fmt chunk size
    le(wav, 1, 2);         // PCM
    le(wav, 1, 2);         // mono
    le(wav, rate, 4);      // sample rate
    le(wav, rate * 2, 4);  // bytes per second
    le(wav, 2, 2);         // block alignment
    le(wav, 16, 2);        // bits per sample
    wav += "data";
    le(wav, data_bytes, 4);
    wav.append(data_bytes, '\0');
    return wav;
}

inline std::string mp3_frame_bytes()
{
    std::string mp3 = "\xFF\xFB\x90\x64";
    mp3.append(413, '\0');
    return mp3;
}

}
