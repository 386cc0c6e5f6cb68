// The recording on a real sound server: PortAudio through ALSA's pulse
// plugin to the private PulseAudio of tests/support/with-pulseaudio.sh,
// whose microphone plays what tests/support/speak-into-mic.sh says with
// espeak-ng. What is captured is written, read back and, for the live
// recognition, compared sample by sample with what reached the stand-in
// worker.
#include "desktop/audio/recording_session.h"
#include "desktop/audio/wav_file.h"
#include "desktop/live_asr/live_asr_task.h"
#include "platform/linux/portaudio_host.h"

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "support/scratch_directory.h"
#include "support/standin_worker.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <sndfile.h>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using desktop::RecordingSession;
using Clock = std::chrono::steady_clock;

platform::PortAudioHost& audio_host()
{
    // PortAudio scans the ALSA devices once per host: share one.
    static platform::PortAudioHost host;
    return host;
}

// Says the text into the test microphone; the seconds of audio written.
std::optional<double> speak(std::string const& text)
{
    auto child = core::ChildProcess::spawn({
        .program = (test_support::source_root() / "tests/support/speak-into-mic.sh").string(),
        .arguments = { text },
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Piped,
    });
    if (!child)
        return std::nullopt;
    core::LineReader output(child->take_stdout());
    auto line = output.read_line(Clock::now() + 30s);
    auto status = child->wait();
    if (!line || line->kind != core::LineRead::Kind::Line || !status || !status->success())
        return std::nullopt;
    return std::strtod(line->line.c_str(), nullptr);
}

std::size_t sample_count(RecordingSession const& session)
{
    return (*session.samples->lock())->size();
}

// Waits until the recording has reached `expected` samples, give or take
// a tenth of a second, and has then stopped growing for 300 ms: the sound
// server hands a burst on in pieces.
std::size_t wait_until_settled(RecordingSession const& session, std::size_t expected)
{
    auto const deadline = Clock::now() + 15s;
    std::size_t last = sample_count(session);
    auto last_change = Clock::now();
    std::size_t const near = expected - std::min(expected, std::size_t(session.sample_rate / 10));
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        std::size_t const now = sample_count(session);
        if (now != last) {
            last = now;
            last_change = Clock::now();
        } else if (now >= near && Clock::now() - last_change > 300ms) {
            break;
        }
    }
    return last;
}

// The highest level the meter showed while it ran.
class LevelWatch {
public:
    explicit LevelWatch(std::shared_ptr<desktop::LevelCell> level)
        : m_thread([this, level] {
            while (!m_stop.load()) {
                m_highest = std::max(m_highest.load(), std::bit_cast<float>(level->load()));
                std::this_thread::sleep_for(1ms);
            }
        })
    {
    }
    ~LevelWatch() { stop(); }
    float stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_highest;
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<float> m_highest { 0.0F };
    std::thread m_thread;
};

std::vector<std::int16_t> read_wav(std::filesystem::path const& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<std::int16_t> samples(std::size_t(info.frames * info.channels));
    sf_read_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return samples;
}

class SoundServer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
        ASSERT_FALSE(m_temp.path().empty());
    }

    RecordingSession started()
    {
        auto session = RecordingSession::start(audio_host(), m_temp.path());
        EXPECT_TRUE(session) << (session ? "" : session.error().text());
        return std::move(*session);
    }

    test_support::ScratchDirectory m_temp;
};

TEST_F(SoundServer, TheDefaultDeviceOffersTwoChannelsOfFloatAtItsOwnRate)
{
    auto device = audio_host().default_input_device();
    ASSERT_TRUE(device);
    auto config = device->default_input_config();
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->channels, 2) << "ALSA's default offers many more; two are taken";
    EXPECT_GT(config->sample_rate, 0U);
    EXPECT_EQ(config->sample_format, platform::SampleFormat::F32);
    EXPECT_FALSE(device->name().empty());
}

TEST_F(SoundServer, SpeechIsCapturedIntoAPrivateWavFile)
{
    auto session = started();
    LevelWatch level(session.level);
    auto const spoken = speak("Zorvane records what you say into a private file.");
    ASSERT_TRUE(spoken);
    std::size_t const captured = wait_until_settled(session, std::size_t(*spoken * session.sample_rate));
    EXPECT_GT(level.stop(), 0.0F) << "the meter rose while the speech played";

    session.stream.reset();
    auto const samples = **session.samples->lock();
    ASSERT_EQ(samples.size(), captured);
    auto finished = session.finish_recording();
    ASSERT_TRUE(finished) << finished.error().text();

    struct stat info {};
    ASSERT_EQ(::stat(finished->path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    auto summary = desktop::validate_wav(finished->path);
    ASSERT_TRUE(summary) << summary.error().text();
    EXPECT_NEAR(summary->seconds, *spoken, 0.1) << "spoken " << *spoken << " s";
    EXPECT_EQ(summary->samples, captured);
    EXPECT_EQ(read_wav(finished->path), samples) << "the file holds exactly what was captured";
    finished->cleanup();
}

TEST_F(SoundServer, LiveRecognitionReceivesEverySampleCaptured)
{
    test_support::StandinWorker standin;
    auto session = started();
    auto live = desktop::LiveAsrTask::start(standin.manager(), session.samples, session.sample_rate, std::nullopt);
    ASSERT_TRUE(live) << live.error();

    // The server hands a sentence on at once, so one sentence can arrive
    // between two of the task's looks; a second sentence spoken after the
    // worker was fed the first shows the feeding happens while speaking.
    auto const first = speak("Live recognition hears every sample");
    ASSERT_TRUE(first);
    ASSERT_TRUE(test_support::wait_until([&] { return !standin.fed_samples().empty(); }))
        << "the first sentence was fed while the recording went on";
    auto const second = speak("while you are still speaking to it.");
    ASSERT_TRUE(second);
    double const spoken = *first + *second;
    std::size_t const captured = wait_until_settled(session, std::size_t(spoken * session.sample_rate));
    EXPECT_NEAR(double(captured) / session.sample_rate, spoken, 0.1);

    session.stream.reset();
    ASSERT_TRUE(live->control.send(desktop::LiveAsrControl::Finish));
    auto result = live->join();
    ASSERT_TRUE(result) << result.error();
    auto const samples = **session.samples->lock();
    ASSERT_EQ(samples.size(), captured);

    auto const fed = standin.fed_samples();
    EXPECT_EQ(fed.size(), samples.size());
    EXPECT_TRUE(fed == samples) << "what reached the worker is what was captured, in order";
    EXPECT_GE(result->chunks_processed, 2U) << "fed while speaking, not only at the end";
    EXPECT_DOUBLE_EQ(result->audio_seconds, double(samples.size()) / session.sample_rate);
    EXPECT_FALSE((**live->status->lock()).active);
}

class SoundServerLoss : public SoundServer {
};

TEST_F(SoundServerLoss, TheStreamReportsTheLostServerAndTheStopFails)
{
    auto session = started();
    auto const spoken = speak("The sound server goes away.");
    ASSERT_TRUE(spoken);
    wait_until_settled(session, std::size_t(*spoken * session.sample_rate));

    char const* pid = std::getenv("ZORVANE_TEST_PULSE_PID");
    ASSERT_NE(pid, nullptr);
    ASSERT_EQ(::kill(std::atoi(pid), SIGKILL), 0);
    (void)test_support::wait_until([&] { return (*session.stream_error->lock())->has_value(); });

    auto finished = session.finish_recording();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text(), "录音过程中出现问题：the input stream stopped unexpectedly");
    EXPECT_FALSE(std::filesystem::exists(session.path));
}

}
