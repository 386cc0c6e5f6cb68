/*
 * Keeps the whole fake in one State that the host, its devices and its streams share by
 * `shared_ptr`, so a device or stream still works after the host object is gone. Opening runs from
 * device to configuration, stream and `play`, and the last three look for a planned failure first.
 * A stream handle holds only a number; its callbacks sit in the State's map, where the push and
 * error methods find them.
 */
#include "platform/fake/fake_audio_host.h"

#include <algorithm>
#include <map>

namespace platform {

struct FakeAudioHost::State {
    struct Stream {
        InputDataCallback data;
        StreamErrorCallback error;
        bool playing { false };
    };

    // Guards everything below. It is not recursive and stays held while callbacks run, so a
    // callback must not call the host or destroy a stream.
    std::mutex mutex;
    std::optional<std::string> device_name;
    InputConfig config;
    // One text per step: setting a step again replaces its text, and nothing removes an entry.
    std::map<Step, std::string> failures;
    // In build order, and kept after the streams themselves are destroyed.
    std::vector<StreamConfig> built;
    // Keyed by a number that stays valid while streams come and go.
    std::map<std::uint64_t, Stream> streams;
    // Counts up and is not reused: with streams 1 and 2 built and 1 destroyed, the next one gets
    // 3, so an old handle cannot reach a newer entry.
    std::uint64_t next_stream { 1 };

    // The caller must hold the mutex; this does not lock. The text is returned as a copy.
    std::optional<std::string> failure(Step step) const
    {
        auto found = failures.find(step);
        if (found == failures.end())
            return std::nullopt;
        return found->second;
    }

    // The callback type picks the streams: `get_if` gives null for one built with another sample
    // format. With a playing float stream, a playing 16-bit stream and a float stream not yet
    // played, a float push reaches one callback and returns 1.
    template<typename Callback, typename Sample>
    std::size_t deliver(std::span<Sample const> buffer)
    {
        std::lock_guard lock(mutex);
        std::size_t delivered = 0;
        for (auto& [id, stream] : streams) {
            auto* callback = std::get_if<Callback>(&stream.data);
            if (!stream.playing || callback == nullptr)
                continue;
            (*callback)(buffer);
            ++delivered;
        }
        return delivered;
    }
};

namespace {

class FakeStream final : public AudioInputStream {
public:
    FakeStream(std::shared_ptr<FakeAudioHost::State> state, std::uint64_t id)
        : m_state(std::move(state))
        , m_id(id)
    {
    }
    ~FakeStream() override
    {
        // The callbacks are destroyed after the lock is released: they may
        // own what a test waits on.
        std::optional<FakeAudioHost::State::Stream> removed;
        // Declared after `removed` and therefore destroyed before it, which is what releases the
        // lock ahead of the callbacks.
        std::lock_guard lock(m_state->mutex);
        if (auto found = m_state->streams.find(m_id); found != m_state->streams.end()) {
            removed = std::move(found->second);
            m_state->streams.erase(found);
        }
    }

    core::ErrorOr<void> play() override
    {
        std::lock_guard lock(m_state->mutex);
        if (auto failure = m_state->failure(FakeAudioHost::Step::Play))
            return std::unexpected(core::Error::message(*failure));
        // `at` finds the entry because only this stream's destructor erases it.
        m_state->streams.at(m_id).playing = true;
        return {};
    }

private:
    std::shared_ptr<FakeAudioHost::State> m_state;
    std::uint64_t m_id;
};

class FakeDevice final : public AudioInputDevice {
public:
    FakeDevice(std::shared_ptr<FakeAudioHost::State> state, std::string name)
        : m_state(std::move(state))
        , m_name(std::move(name))
    {
    }

    std::string name() const override { return m_name; }

    core::ErrorOr<InputConfig> default_input_config() override
    {
        std::lock_guard lock(m_state->mutex);
        if (auto failure = m_state->failure(FakeAudioHost::Step::DefaultConfig))
            return std::unexpected(core::Error::message(*failure));
        return m_state->config;
    }

    // A planned failure returns before anything is recorded, so it leaves no entry in `built` or
    // `streams`. The requested configuration is stored without being compared with the device's
    // own. The new stream starts with `playing` false and takes no buffers until `play`.
    core::ErrorOr<std::unique_ptr<AudioInputStream>> build_input_stream(StreamConfig config, InputDataCallback data, StreamErrorCallback error) override
    {
        std::lock_guard lock(m_state->mutex);
        if (auto failure = m_state->failure(FakeAudioHost::Step::BuildStream))
            return std::unexpected(core::Error::message(*failure));
        m_state->built.push_back(config);
        auto const id = m_state->next_stream++;
        m_state->streams.emplace(id, FakeAudioHost::State::Stream { std::move(data), std::move(error) });
        return std::make_unique<FakeStream>(m_state, id);
    }

private:
    std::shared_ptr<FakeAudioHost::State> m_state;
    std::string m_name;
};

}

FakeAudioHost::FakeAudioHost()
    : m_state(std::make_shared<State>())
{
}

// The device copies the name but reads the configuration from the shared State when asked. If the
// test sets another device later, an older handle keeps its old name and reports the new
// configuration.
std::unique_ptr<AudioInputDevice> FakeAudioHost::default_input_device()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->device_name)
        return nullptr;
    return std::make_unique<FakeDevice>(m_state, *m_state->device_name);
}

void FakeAudioHost::set_default_device_for_testing(std::string name, InputConfig config)
{
    std::lock_guard lock(m_state->mutex);
    m_state->device_name = std::move(name);
    m_state->config = config;
}

// Clears only the name, which is what marks a device as present. Devices already handed out and
// their streams go on working.
void FakeAudioHost::remove_default_device_for_testing()
{
    std::lock_guard lock(m_state->mutex);
    m_state->device_name.reset();
}

void FakeAudioHost::fail_for_testing(Step step, std::string text)
{
    std::lock_guard lock(m_state->mutex);
    m_state->failures[step] = std::move(text);
}

std::size_t FakeAudioHost::push_f32_for_testing(std::span<float const> buffer)
{
    return m_state->deliver<F32DataCallback>(buffer);
}

std::size_t FakeAudioHost::push_i16_for_testing(std::span<std::int16_t const> buffer)
{
    return m_state->deliver<I16DataCallback>(buffer);
}

std::size_t FakeAudioHost::push_u16_for_testing(std::span<std::uint16_t const> buffer)
{
    return m_state->deliver<U16DataCallback>(buffer);
}

// Goes to playing streams of every sample format, unlike a push. Each callback receives its own
// copy of the text, and the lock is held throughout, so destroying a stream waits for the report
// to end.
std::size_t FakeAudioHost::report_stream_error_for_testing(std::string text)
{
    std::lock_guard lock(m_state->mutex);
    std::size_t reported = 0;
    for (auto& [id, stream] : m_state->streams) {
        if (!stream.playing)
            continue;
        stream.error(text);
        ++reported;
    }
    return reported;
}

std::size_t FakeAudioHost::live_streams_for_testing() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->streams.size();
}

std::size_t FakeAudioHost::playing_streams_for_testing() const
{
    std::lock_guard lock(m_state->mutex);
    return std::ranges::count_if(m_state->streams, [](auto const& entry) { return entry.second.playing; });
}

std::vector<StreamConfig> FakeAudioHost::built_configs_for_testing() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->built;
}

}
