// RecordingSession against the fake audio host: every failure of `start`,
// the capture through the three sample formats, and the stop's writing of
// the WAV file, including a name someone else took in the meantime.
#include "core/sys.h"
#include "desktop/audio/recording_path.h"
#include "desktop/audio/recording_session.h"
#include "desktop/audio/wav_file.h"
#include "platform/fake/fake_audio_host.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <bit>
#include <fmt/core.h>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using desktop::AudioError;
using desktop::RecordingSession;
using platform::FakeAudioHost;
using platform::InputConfig;
using platform::SampleFormat;

// At this rate 16000 frames last one second, and a stereo frame becomes one 16-bit mono sample. So
// 8000 frames make a 0.5 second recording, and 16000 frames make 32000 bytes of sample data.
constexpr InputConfig kStereoF32 { .channels = 2, .sample_rate = 16000, .sample_format = SampleFormat::F32 };

// Counts the entries directly inside the directory, whatever their kind, so a stray file under an
// unexpected name is noticed too.
std::size_t files_in(std::filesystem::path const& directory)
{
    return std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator());
}

mode_t permission_bits(std::filesystem::path const& path)
{
    // Zeroed first, so a `stat` that fails yields 0, which matches none of the modes the tests
    // expect.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type and keeps the setuid, setgid and sticky bits, so an unexpected
    // special bit also fails the comparison with 0600.
    return info.st_mode & 07777;
}

// Each test gets its own host and scratch directory, and plays the device by pushing buffers into
// the host. Sessions are locals of the test bodies, so they are dropped while both members still
// exist. The recording counter is shared by the whole process, which is why tests read it instead
// of assuming a value.
class Recording : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in `SetUp` keeps the test body from running, so no recording is started
        // under an empty path.
        ASSERT_FALSE(m_temp.path().empty());
        m_host.set_default_device_for_testing("Fake Mic", kStereoF32);
    }

    std::expected<RecordingSession, AudioError> start() { return RecordingSession::start(m_host, m_temp.path()); }

    // For tests in which `start` is expected to succeed: the device must be usable first, because
    // the session is taken out of the result in either case. ASSERT cannot be used here, as it
    // returns nothing from a function that has to return a session.
    RecordingSession started()
    {
        auto session = start();
        EXPECT_TRUE(session) << (session ? "" : session.error().text());
        return std::move(*session);
    }

    // `frames` stereo frames of a constant value.
    void push_stereo(std::size_t frames, float value = 0.25F)
    {
        // Both channels hold the same value, so the mono mean is that value: 0.25 * 32767 =
        // 8191.75, stored as 8192.
        std::vector<float> buffer(frames * 2, value);
        // The host returns how many streams took the buffer, so this helper needs exactly one live
        // f32 stream when it is called.
        EXPECT_EQ(m_host.push_f32_for_testing(buffer), 1U);
    }

    FakeAudioHost m_host;
    test_support::ScratchDirectory m_temp;
};

TEST_F(Recording, EveryFailureOfStartHasItsText)
{
    struct Case {
        char const* name;
        // Runs after a working stereo device has been set, so a row only states what differs from
        // success.
        std::function<void(FakeAudioHost&)> arrange;
        std::string text;
    };
    Case const cases[] = {
        { "no default device", [](FakeAudioHost& host) { host.remove_default_device_for_testing(); },
            "麦克风设备不可用：没有找到默认输入设备，请检查系统声音设置。" },
        { "no configuration", [](FakeAudioHost& host) { host.fail_for_testing(FakeAudioHost::Step::DefaultConfig, "device busy"); },
            "麦克风权限不可用：无法打开默认输入设备 Fake Mic：device busy" },
        { "no channels", [](FakeAudioHost& host) { host.set_default_device_for_testing("Fake Mic", { 0, 16000, SampleFormat::F32 }); },
            "音频配置错误：默认输入设备返回了无效的声道或采样率。" },
        { "no rate", [](FakeAudioHost& host) { host.set_default_device_for_testing("Fake Mic", { 1, 0, SampleFormat::F32 }); },
            "音频配置错误：默认输入设备返回了无效的声道或采样率。" },
        { "24-bit samples", [](FakeAudioHost& host) { host.set_default_device_for_testing("Fake Mic", { 1, 16000, SampleFormat::I24 }); },
            "音频配置错误：暂不支持输入采样格式：i24" },
        { "64-bit float samples", [](FakeAudioHost& host) { host.set_default_device_for_testing("Fake Mic", { 1, 16000, SampleFormat::F64 }); },
            "音频配置错误：暂不支持输入采样格式：f64" },
        { "stream cannot be built", [](FakeAudioHost& host) { host.fail_for_testing(FakeAudioHost::Step::BuildStream, "no such device"); },
            "麦克风权限不可用：无法开始麦克风录音：no such device" },
        { "stream refuses to play", [](FakeAudioHost& host) { host.fail_for_testing(FakeAudioHost::Step::Play, "access denied"); },
            "麦克风权限不可用：系统拒绝开始麦克风录音：access denied" },
    };
    for (auto const& test : cases) {
        // A new host for each row keeps an injected failure from leaking into the next one. The
        // scratch directory is shared, so a file left by one row would also fail the later ones.
        FakeAudioHost host;
        host.set_default_device_for_testing("Fake Mic", kStereoF32);
        test.arrange(host);
        auto session = RecordingSession::start(host, m_temp.path());
        ASSERT_FALSE(session) << test.name;
        EXPECT_EQ(session.error().text(), test.text) << test.name;
        // This matters most for the refused `Play`, where a stream has already been built and has
        // to be released on the error path.
        EXPECT_EQ(host.live_streams_for_testing(), 0U) << test.name << ": a stream that did not play is dropped";
        EXPECT_EQ(files_in(m_temp.path()), 0U) << test.name;
    }
}

TEST_F(Recording, StartReservesANameAndOpensTheDeviceInItsOwnFormat)
{
    // Read before the start, because starting takes this number and moves the counter on.
    auto const number = desktop::NEXT_RECORDING_ID.load();
    auto session = started();

    EXPECT_EQ(session.sample_rate, 16000U);
    EXPECT_EQ(m_host.built_configs_for_testing(), (std::vector<platform::StreamConfig> { { 2, 16000 } }));
    EXPECT_EQ(m_host.playing_streams_for_testing(), 1U);
    EXPECT_EQ(session.path.parent_path(), m_temp.path());
    std::smatch match;
    // Kept in a named string because the match holds iterators into it and is read further down.
    std::string const name = session.path.filename().string();
    // Fatal on mismatch, since the groups read below exist only after a match.
    ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(zorvane-recording-(\d+)-(\d+)-(\d+)\.wav)"))) << name;
    EXPECT_EQ(match[1], std::to_string(::getpid()));
    EXPECT_EQ(match[3], std::to_string(number));
    EXPECT_FALSE(std::filesystem::exists(session.path)) << "the file is made at the stop";
    // The level is a float stored as its bit pattern, and zero bits are 0.0F.
    EXPECT_EQ(session.level->load(), 0U);
    // `lock()` gives an empty result for a poisoned list. The first dereference takes the guard
    // out of that result, the second reaches the vector.
    EXPECT_TRUE((*session.samples->lock())->empty());
    EXPECT_FALSE(session.kept);
}

TEST_F(Recording, TheFirstRecordingOfTheProcessIsNumberOne)
{
    // The counter belongs to the process, so the check only makes sense when no earlier test has
    // taken a number, for instance when this test is run alone.
    if (desktop::NEXT_RECORDING_ID.load() != 1)
        GTEST_SKIP() << "another recording of this process came first";
    auto session = started();
    EXPECT_TRUE(session.path.filename().string().ends_with("-1.wav")) << session.path;
}

TEST_F(Recording, TheCaptureAppendsEveryBufferAndPublishesItsPeak)
{
    auto session = started();
    // Two whole frames and a half one: (0.5, -0.5) averages to 0, (1.0, 1.0) to 32767, and the
    // trailing 0.5 has no partner and is dropped.
    std::vector<float> const stereo { 0.5F, -0.5F, 1.0F, 1.0F, 0.5F };
    EXPECT_EQ(m_host.push_f32_for_testing(stereo), 1U);
    EXPECT_EQ(**session.samples->lock(), (std::vector<std::int16_t> { 0, 32767 }));
    // The peak is taken from the mono samples: 32767 / 32767 = 1.0.
    EXPECT_EQ(std::bit_cast<float>(session.level->load()), 1.0F);
    EXPECT_EQ(m_host.push_i16_for_testing(std::vector<std::int16_t> { 1, 2 }), 0U) << "the stream was built for f32";

    session.stream.reset();
    EXPECT_EQ(m_host.push_f32_for_testing(stereo), 0U) << "a dropped stream receives nothing";
    EXPECT_EQ(m_host.live_streams_for_testing(), 0U);
}

TEST_F(Recording, SixteenBitFormatsReachTheirCallbacks)
{
    // Replaces the f32 device from `SetUp`; the format is picked up by the next start.
    m_host.set_default_device_for_testing("Fake Mic", { 2, 8000, SampleFormat::I16 });
    {
        // The inner scope drops this session before the device changes, so the next push meets
        // only the u16 stream.
        auto session = started();
        m_host.push_i16_for_testing(std::vector<std::int16_t> { 3, 4, -3, -4 });
        // The means are 3.5 and -3.5, and halves round away from zero.
        EXPECT_EQ(**session.samples->lock(), (std::vector<std::int16_t> { 4, -4 }));
    }
    m_host.set_default_device_for_testing("Fake Mic", { 1, 8000, SampleFormat::U16 });
    auto session = started();
    m_host.push_u16_for_testing(std::vector<std::uint16_t> { 32768, 0, 65535 });
    // Unsigned samples are centred on 32768. 0 maps to -1.0 and so to -32767, while 65535 maps to
    // 32767 / 32768, which scales to just over 32766.
    EXPECT_EQ(**session.samples->lock(), (std::vector<std::int16_t> { 0, -32767, 32766 }));
    EXPECT_EQ(std::bit_cast<float>(session.level->load()), 1.0F);
}

TEST_F(Recording, TheStopWritesAPrivateMonoWavThatOutlivesTheSession)
{
    ::umask(0);
    // Declared outside the scope so that the file can be examined after the session's destructor
    // has run.
    desktop::CapturedAudio captured;
    {
        auto session = started();
        push_stereo(8000);
        session.stream.reset();
        auto finished = session.finish_recording();
        ASSERT_TRUE(finished) << finished.error().text();
        captured = *finished;
        // This flag makes the destructor leave the file alone; from here on the captured audio is
        // what removes it.
        EXPECT_TRUE(session.kept);
        EXPECT_TRUE((*session.samples->lock())->empty()) << "the samples were moved out";
    }
    ::umask(022);
    EXPECT_TRUE(captured.temporary);
    ASSERT_TRUE(std::filesystem::exists(captured.path)) << "kept: dropping the session leaves it";
    // With the umask at 0 nothing is masked off, so 0600 has to come from the mode the file was
    // created with.
    EXPECT_EQ(permission_bits(captured.path), 0600U) << "whatever the umask";
    auto summary = desktop::validate_wav(captured.path);
    ASSERT_TRUE(summary);
    // 8000 mono samples at 16000 Hz last 0.5 seconds.
    EXPECT_EQ(*summary, (desktop::WavSummary { 8000, 0.5 }));
    captured.cleanup();
    EXPECT_FALSE(std::filesystem::exists(captured.path));
}

TEST_F(Recording, TheSamplesReachTheFileWhileRecordingAndTheStopCompletesIt)
{
    auto session = started();
    push_stereo(16000, 0.25F);
    // The file fills before the stop.
    EXPECT_TRUE(test_support::wait_until([&] {
        std::error_code error;
        // A missing file makes `file_size` return the largest possible value, which would pass the
        // comparison, so the error has to be checked as well. The 32000 bytes are the 16000
        // samples pushed above.
        return std::filesystem::file_size(session.path, error) >= 32000 && !error;
    })) << "nothing was written while recording";
    EXPECT_EQ(permission_bits(session.path), 0600U);
    push_stereo(8000, -0.5F);
    // Copied before the stop, which moves the samples out and leaves the list empty.
    auto const expected_samples = *session.samples->lock().value();
    session.stream.reset();
    auto finished = session.finish_recording();
    ASSERT_TRUE(finished) << finished.error().text();

    // Byte for byte what writing every sample at the stop makes.
    auto const reference = m_temp.path() / "reference.wav";
    auto fd = core::sys::open(reference.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(desktop::write_mono_pcm16_wav(std::move(*fd), expected_samples, 16000));
    EXPECT_EQ(test_support::read_file(finished->path), test_support::read_file(reference));
    // 16000 and 8000 frames in two pushes make 24000 samples, or 1.5 seconds.
    EXPECT_EQ(desktop::validate_wav(finished->path), (desktop::WavSummary { 24000, 1.5 }));
    finished->cleanup();
}

TEST_F(Recording, DroppingASessionWhoseFileWasBeingWrittenRemovesIt)
{
    std::filesystem::path path;
    {
        auto session = started();
        // The path is copied because the session is gone when it is checked.
        path = session.path;
        push_stereo(16000);
        // Without this wait the session could be dropped before its file exists, and the test
        // would pass without any removal taking place.
        ASSERT_TRUE(test_support::wait_until([&] { return std::filesystem::exists(path); }));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "a cancelled recording leaves no file";
    EXPECT_EQ(files_in(m_temp.path()), 0U);
}

TEST_F(Recording, AStreamErrorEndsTheStopAndLeavesNoFile)
{
    auto session = started();
    push_stereo(8000);
    EXPECT_EQ(m_host.report_stream_error_for_testing("buffer overrun"), 1U);
    m_host.report_stream_error_for_testing("device unplugged");
    push_stereo(100);
    // 8000 + 100 samples: the list keeps the whole recording, including what was captured after
    // both errors.
    EXPECT_EQ((*session.samples->lock())->size(), 8100U) << "an error does not stop the capture";
    // The stream is still live here, unlike in the tests that reset it first, so the stop itself
    // has to end it.
    auto finished = session.finish_recording();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text(), "录音过程中出现问题：device unplugged") << "the last error";
    EXPECT_EQ(m_host.live_streams_for_testing(), 0U) << "the stop ends the capture";
    EXPECT_EQ(files_in(m_temp.path()), 0U);
}

TEST_F(Recording, EmptyAndTooShortRecordingsLeaveNoFile)
{
    {
        auto session = started();
        auto finished = session.finish_recording();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error(), AudioError(AudioError::Empty {}));
        EXPECT_EQ(finished.error().text(), "没有录到声音，请按住快捷键更久一点。");
    }
    auto session = started();
    // 3999 / 16000 is 0.2499375 seconds, which the message rounds to 0.25.
    push_stereo(3999);
    auto finished = session.finish_recording();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text(), "录音只有 0.25 秒，太短了，请按住快捷键更久一点。");
    EXPECT_FALSE(session.kept);
    EXPECT_EQ(files_in(m_temp.path()), 0U) << "the refused file was removed";
}

TEST_F(Recording, ANameTakenInTheMeantimeIsLeftUntouched)
{
    std::filesystem::path taken;
    {
        auto session = started();
        taken = session.path;
        // Written before any samples are pushed, so that the session's own writing cannot create
        // the file first.
        test_support::write_file(taken, "someone else's file");
        push_stereo(8000);
        auto finished = session.finish_recording();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().text(), "录音文件错误：File exists");
        // The session did not create this file, so its destructor must not remove it, although the
        // path is its own.
        EXPECT_FALSE(session.created_file());
    }
    EXPECT_EQ(test_support::read_file(taken), "someone else's file") << "neither the failure nor the drop removed it";
}

TEST_F(Recording, ANameAlreadyTakenIsSkippedAtStart)
{
    auto const number = desktop::NEXT_RECORDING_ID.load();
    // A fixed time makes the names predictable, leaving the counter as the only part that changes.
    auto const nanoseconds = std::uint64_t(1'700'000'000'000'000'000);
    auto name = [&](std::uint64_t n) { return m_temp.path() / fmt::format("zorvane-recording-{}-{}-{}.wav", ::getpid(), nanoseconds, n); };
    test_support::write_file(name(number), "taken");
    // A check that follows links would find no target and call this name free.
    std::filesystem::create_symlink("/no/such/target", name(number + 1));
    EXPECT_EQ(desktop::reserve_recording_path(m_temp.path(), nanoseconds), name(number + 2)) << "a dangling link counts as taken";

    // The call above used up three numbers, so the next one is `number + 3`; this blocks the eight
    // names from there on.
    for (std::uint64_t n = number + 3; n < number + 3 + 8; ++n)
        test_support::write_file(name(n), "taken");
    EXPECT_EQ(desktop::reserve_recording_path(m_temp.path(), nanoseconds), std::nullopt);
    EXPECT_EQ(desktop::NEXT_RECORDING_ID.load(), number + 3 + 8) << "eight tries, each a new number";
}

TEST_F(Recording, DroppingAnUnfinishedSessionStopsTheCaptureAndWritesNothing)
{
    {
        auto session = started();
        // Pushed before the second session starts, as the helper accepts only one live stream.
        push_stereo(8000);
        auto second = started();
        EXPECT_EQ(m_host.live_streams_for_testing(), 2U);
        session = std::move(second);
        EXPECT_EQ(m_host.live_streams_for_testing(), 1U) << "the session assigned over was dropped";
        push_stereo(10);
        // Only the ten new frames: the assigned session brought its own list, and the 8000 samples
        // went with the old one.
        EXPECT_EQ((*session.samples->lock())->size(), 10U);
    }
    EXPECT_EQ(m_host.live_streams_for_testing(), 0U);
    EXPECT_EQ(files_in(m_temp.path()), 0U);
}

TEST_F(Recording, APoisonedSampleListFailsTheStop)
{
    auto session = started();
    push_stereo(8000);
    // From here on the list cannot be locked, so the stop has no samples to write and must report
    // that.
    session.samples->poison_for_testing();
    auto finished = session.finish_recording();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text(), "录音文件错误：录音样本锁已损坏。");
    EXPECT_EQ(files_in(m_temp.path()), 0U);
}

TEST_F(Recording, AWriteThatFailsAfterCreatingTheFileRemovesIt)
{
    auto session = started();
    // A file-size limit makes the writes past 4 KiB fail with EFBIG,
    // whether they happen while recording or at the stop.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64000 mono samples need 128000 bytes, far beyond the limit.
    push_stereo(64000);
    session.stream.reset();
    auto finished = session.finish_recording();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The old limit is back before this check, because a failing ASSERT leaves the test at once
    // and the limit applies to the whole process.
    ASSERT_FALSE(finished);
    EXPECT_TRUE(finished.error().text().starts_with("录音文件错误：")) << finished.error().text();
    EXPECT_FALSE(std::filesystem::exists(session.path));
    EXPECT_FALSE(session.created_file());
}

TEST(RecordingFiles, FailAndRemoveAndCleanupRemoveOnlyWhatTheyMay)
{
    test_support::ScratchDirectory temp;
    auto const path = temp.path() / "a.wav";
    test_support::write_file(path, "x");
    // The error passed in is handed back after the removal, so a caller can remove and report in
    // one expression.
    auto error = RecordingSession::fail_and_remove(path, AudioError::TooShort { 0.1 });
    EXPECT_EQ(error.text(), "录音只有 0.10 秒，太短了，请按住快捷键更久一点。");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The file is already gone here, and a second removal must pass quietly.
    RecordingSession::fail_and_remove(path, AudioError::Empty {});

    test_support::write_file(path, "x");
    desktop::CapturedAudio { .path = path, .temporary = false }.cleanup();
    EXPECT_TRUE(std::filesystem::exists(path)) << "a file the user chose stays";
    desktop::CapturedAudio { .path = path, .temporary = true }.cleanup();
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing a missing file is accepted by this helper too.
    desktop::remove_if_present(path);
}

}
