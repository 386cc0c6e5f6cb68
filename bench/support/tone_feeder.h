// ToneFeeder: keeps the microphone of tests/support/with-pulseaudio.sh
// playing a 440 Hz tone in real time (10 ms written every 10 ms into its
// FIFO, signed 16-bit little-endian mono at the FIFO's rate), so a
// recording's first buffer arrives as soon as the sound server can deliver
// it and is never silent. Runs a thread of its own from construction to
// destruction; built and destroyed by one thread.
#pragma once

#include "core/sys.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <thread>

namespace bench_audio {

class ToneFeeder {
public:
    ToneFeeder(char const* fifo, int rate)
        : m_thread([this, fifo, rate] { run(fifo, rate); })
    {
    }
    ToneFeeder(ToneFeeder const&) = delete;
    ToneFeeder& operator=(ToneFeeder const&) = delete;
    ~ToneFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(char const* fifo, int rate)
    {
        auto fd = core::sys::open(fifo, O_WRONLY | O_CLOEXEC);
        if (!fd)
            return;
        std::size_t const frames = std::size_t(rate / 100);
        std::string chunk(frames * 2, '\0');
        std::size_t phase = 0;
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            for (std::size_t i = 0; i < frames; ++i, ++phase) {
                auto const sample = std::int16_t(std::sin(2.0 * M_PI * 440.0 * double(phase) / rate) * 12000.0);
                chunk[2 * i] = char(sample & 0xFF);
                chunk[2 * i + 1] = char((sample >> 8) & 0xFF);
            }
            if (!core::sys::write(fd->get(), chunk))
                return;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

}
