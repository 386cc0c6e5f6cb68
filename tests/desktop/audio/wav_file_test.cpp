// The WAV writer on our own descriptor, `validate_wav`'s limits and the
// display texts of AudioError.
#include "desktop/audio/audio_error.h"
#include "desktop/audio/wav_file.h"

#include "core/sys.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <vector>

namespace {

using desktop::AudioError;

// Small WAV files are made in a scratch directory, and the tests compare their bytes, their
// summaries and the error texts. The fixture's `write` goes through `write_mono_pcm16_wav`, while
// the stereo and AU files come straight from libsndfile, so `validate_wav` also meets files our
// own writer did not make. Every test has its own fixture object and so its own directory. The
// last test needs no files and compares AudioError values with their texts.
class WavFiles : public testing::Test {
protected:
    std::filesystem::path write(std::string const& name, std::size_t samples, std::uint32_t rate)
    {
        auto path = m_temp.path() / name;
        // O_EXCL makes the open fail if the name is taken, so calls within one test need different
        // names.
        auto fd = core::sys::open(path.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_TRUE(fd);
        std::vector<std::int16_t> mono(samples);
        // A ramp shows lost or swapped samples. The longest file here ends at 3999 * 7 = 27993;
        // past 4682 samples the values would leave the 16-bit range.
        for (std::size_t i = 0; i < samples; ++i)
            mono[i] = std::int16_t(i * 7);
        auto written = desktop::write_mono_pcm16_wav(std::move(*fd), mono, rate);
        EXPECT_TRUE(written) << (written ? "" : written.error().text());
        return path;
    }

    test_support::ScratchDirectory m_temp;
};

TEST_F(WavFiles, WritesAStandardMonoPcm16File)
{
    auto const path = write("a.wav", 5, 16000);
    auto const bytes = test_support::read_file(path).value_or("");
    // The header is 12 bytes of RIFF, 24 of "fmt " and 8 of "data"; five samples take 2 bytes
    // each.
    ASSERT_EQ(bytes.size(), 44U + 10U) << "a plain RIFF header and the samples";
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(bytes[20], 1) << "PCM";
    EXPECT_EQ(bytes[22], 1) << "one channel";
    EXPECT_EQ(bytes[34], 16) << "16 bits";
    // These are 0, 7, 14, 21 and 28, low byte first. Without the length the string would end at
    // its first zero byte.
    EXPECT_EQ(bytes.substr(44), std::string("\x00\x00\x07\x00\x0e\x00\x15\x00\x1c\x00", 10));
}

TEST_F(WavFiles, ValidateWavNeedsAQuarterOfASecond)
{
    // A quarter of a second at 16000 Hz is 4000 samples. 3999 give 0.2499..., which the text
    // rounds to 0.25.
    auto too_short = desktop::validate_wav(write("short.wav", 3999, 16000));
    ASSERT_FALSE(too_short);
    EXPECT_EQ(too_short.error(), AudioError(AudioError::TooShort { 3999.0 / 16000.0 }));
    EXPECT_EQ(too_short.error().text(), "录音只有 0.25 秒，太短了，请按住快捷键更久一点。");

    auto enough = desktop::validate_wav(write("enough.wav", 4000, 16000));
    ASSERT_TRUE(enough);
    EXPECT_EQ(*enough, (desktop::WavSummary { 4000, 0.25 }));

    auto empty = desktop::validate_wav(write("empty.wav", 0, 16000));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "没有录到声音，请按住快捷键更久一点。");
}

TEST_F(WavFiles, ValidateWavCountsTheSamplesOfEveryChannel)
{
    auto const path = m_temp.path() / "stereo.wav";
    SF_INFO info { .frames = 0, .samplerate = 8000, .channels = 2, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, .sections = 0, .seekable = 0 };
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The spare element is not written: 8000 shorts are 4000 stereo frames, or 0.5 seconds at 8000
    // Hz.
    std::vector<std::int16_t> frames(2 * 4000 + 1, 1);
    sf_write_short(file, frames.data(), sf_count_t(frames.size() - 1));
    sf_close(file);
    EXPECT_EQ(desktop::validate_wav(path), (desktop::WavSummary { 8000, 0.5 }));
}

TEST_F(WavFiles, ValidateWavRefusesWhatItCannotRead)
{
    auto missing = desktop::validate_wav(m_temp.path() / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text().starts_with("录音文件错误：无法读取 WAV 文件 " + (m_temp.path() / "missing.wav").string() + "："))
        << missing.error().text();

    test_support::write_file(m_temp.path() / "noise.wav", std::string(200, 'x'));
    auto noise = desktop::validate_wav(m_temp.path() / "noise.wav");
    ASSERT_FALSE(noise);
    EXPECT_TRUE(noise.error().is<AudioError::File>()) << noise.error().text();

    // libsndfile reads AU files and this one lasts a second, so only the container is left as the
    // reason to refuse.
    auto const raw = m_temp.path() / "sound.au";
    SF_INFO info { .frames = 0, .samplerate = 8000, .channels = 1, .format = SF_FORMAT_AU | SF_FORMAT_PCM_16, .sections = 0, .seekable = 0 };
    SNDFILE* file = sf_open(raw.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<std::int16_t> samples(8000, 1);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    auto other = desktop::validate_wav(raw);
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().text().ends_with("：not a RIFF WAVE file")) << other.error().text();
}

TEST(AudioErrors, DisplayTexts)
{
    struct Case {
        AudioError error;
        char const* text;
    };
    Case const cases[] = {
        { AudioError::Config { "a" }, "音频配置错误：a" },
        { AudioError::Permission { "b" }, "麦克风权限不可用：b" },
        { AudioError::Device { "c" }, "麦克风设备不可用：c" },
        { AudioError::File { "d" }, "录音文件错误：d" },
        { AudioError::Empty {}, "没有录到声音，请按住快捷键更久一点。" },
        { AudioError::TooShort { 0.124 }, "录音只有 0.12 秒，太短了，请按住快捷键更久一点。" },
        { AudioError::TooShort { 0.0 }, "录音只有 0.00 秒，太短了，请按住快捷键更久一点。" },
        { AudioError::Stream { "e" }, "录音过程中出现问题：e" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(test.error.text(), test.text);
}

}
