// FakeAudioHost: an audio input in memory, for tests of the recording.
//
// The test chooses whether a default device exists, its name and its
// default configuration (any channel count, rate and sample format, also
// ones no real device offers), and can make any step of opening it fail:
// the configuration, building the stream or playing it. Buffers are pushed
// from a thread of the test, which then stands for the capture thread: the
// data callback runs on the pushing thread before the push returns, and
// only for a stream that plays and was built for that sample format.
// Stream errors are reported the same way. Destroying a stream waits for a
// push in progress, as the real one waits for its callback. Any thread.
#pragma once

#include "platform/audio_host.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeAudioHost final : public AudioHost {
public:
    enum class Step {
        DefaultConfig,
        BuildStream,
        Play,
    };

    FakeAudioHost();

    std::unique_ptr<AudioInputDevice> default_input_device() override;

    void set_default_device_for_testing(std::string name, InputConfig config);
    void remove_default_device_for_testing();
    // Every later attempt at this step fails with the text.
    void fail_for_testing(Step step, std::string text);

    // How many playing streams took the buffer.
    std::size_t push_f32_for_testing(std::span<float const> buffer);
    std::size_t push_i16_for_testing(std::span<std::int16_t const> buffer);
    std::size_t push_u16_for_testing(std::span<std::uint16_t const> buffer);
    std::size_t report_stream_error_for_testing(std::string text);

    // Streams built and not yet destroyed, and how many of them play.
    std::size_t live_streams_for_testing() const;
    std::size_t playing_streams_for_testing() const;
    std::vector<StreamConfig> built_configs_for_testing() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
