// Down-mixing, rounding and the level of the capture callback.
#include "desktop/audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using desktop::LevelCell;
using desktop::SampleList;
using Mono = std::vector<std::int16_t>;

// Any mean that includes NaN is NaN, so one bad channel decides its whole frame.
float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInfinity = std::numeric_limits<float>::infinity();

// One row of the f32 table: an interleaved buffer, its channel count, which may be 0, and the
// expected mono samples.
struct F32Case {
    char const* name;
    std::vector<float> buffer;
    std::uint16_t channels;
    Mono mono;
};

TEST(Downmix, F32FramesClampAndRoundHalfAwayFromZero)
{
    // Samples are scaled by 32767 on both sides of zero, so -1.0 gives -32767 and -32768 does not
    // occur. For rounding, 0.5 * 32767 = 16383.5 becomes 16384; the three-channel mean of 0.25
    // gives 8191.75, stored as 8192.
    F32Case const cases[] = {
        { "stereo means", { 0.5F, -0.5F, 1.0F, 1.0F }, 2, { 0, 32767 } },
        { "incomplete last frame dropped", { 0.0F, 0.0F, 0.5F, 0.5F, 1.0F }, 2, { 0, 16384 } },
        { "beyond +1 clamps", { 2.0F }, 1, { 32767 } },
        { "beyond -1 clamps to -32767", { -3.0F }, 1, { -32767 } },
        { "half rounds away from zero", { 0.5F, -0.5F }, 1, { 16384, -16384 } },
        { "NaN gives 0", { kNaN, 1.0F }, 2, { 0 } },
        { "opposite infinities give NaN, so 0", { kInfinity, -kInfinity }, 2, { 0 } },
        { "infinity clamps", { kInfinity }, 1, { 32767 } },
        { "three channels", { 0.25F, 0.5F, 0.0F }, 3, { 8192 } },
        { "empty", {}, 2, {} },
        { "no channels", { 1.0F }, 0, {} },
    };
    for (auto const& test : cases)
        EXPECT_EQ(desktop::downmix_f32(test.buffer, test.channels), test.mono) << test.name;
}

TEST(Downmix, I16MeansRoundHalfAwayFromZero)
{
    EXPECT_EQ(desktop::downmix_i16(std::vector<std::int16_t> { 3, 4 }, 2), Mono { 4 });
    EXPECT_EQ(desktop::downmix_i16(std::vector<std::int16_t> { -3, -4 }, 2), Mono { -4 });
    // The sum of two extreme samples, -65536, does not fit in 16 bits, so the mean has to be
    // formed in a wider type.
    EXPECT_EQ(desktop::downmix_i16(std::vector<std::int16_t> { -32768, -32768, 32767, 32767 }, 2), (Mono { -32768, 32767 }));
    // The mean of 1 and 2 is 1.5, which rounds to 2; the 3 has no partner and is dropped.
    EXPECT_EQ(desktop::downmix_i16(std::vector<std::int16_t> { 1, 2, 3 }, 2), Mono { 2 });
}

TEST(Downmix, U16MeansAreCentredOn32768)
{
    EXPECT_EQ(desktop::downmix_u16(std::vector<std::uint16_t> { 32768 }, 1), Mono { 0 });
    EXPECT_EQ(desktop::downmix_u16(std::vector<std::uint16_t> { 0 }, 1), Mono { -32767 });
    EXPECT_EQ(desktop::downmix_u16(std::vector<std::uint16_t> { 65535 }, 1), Mono { 32766 });
    // The two ends average to half a step below the centre, which scales to slightly less than 0.5
    // in size and so rounds to 0.
    EXPECT_EQ(desktop::downmix_u16(std::vector<std::uint16_t> { 0, 65535 }, 2), Mono { 0 });
}

// The plain rule: std::round (halves away from zero), then std::clamp.
std::int16_t reference(float value)
{
    // Has to come first: clamping leaves NaN as it is, and converting NaN to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // The clamp keeps the value within the range of the integer type, so the conversion is
    // defined.
    return std::int16_t(std::clamp(std::round(value), -32768.0F, 32767.0F));
}

TEST(Downmix, AgreesWithTheReferenceRoundingEverywhere)
{
    std::vector<float> f32;
    // Runs from -1.2 to 1.2 in steps of a millionth, about thirty inputs for each output step, and
    // goes past both ends to cover the clamp.
    for (int i = -1'200'000; i <= 1'200'000; ++i)
        f32.push_back(float(i) / 1'000'000.0F);
    auto const mono = desktop::downmix_f32(f32, 1);
    // ASSERT stops at the first mismatch, where EXPECT could print millions of lines.
    for (std::size_t i = 0; i < f32.size(); ++i)
        ASSERT_EQ(mono[i], reference(std::clamp(f32[i], -1.0F, 1.0F) * 32767.0F)) << f32[i];

    std::vector<std::int16_t> pairs;
    // Neighbouring values have an odd sum, so each mean ends in .5, the case where rounding rules
    // differ: -32768 and -32767 average to -32767.5, which becomes -32768.
    for (int left = -32768; left <= 32767; left += 7) {
        pairs.push_back(std::int16_t(left));
        pairs.push_back(std::int16_t(std::clamp(left + 1, -32768, 32767)));
    }
    auto const halves = desktop::downmix_i16(pairs, 2);
    for (std::size_t i = 0; i < halves.size(); ++i)
        ASSERT_EQ(halves[i], reference((float(pairs[2 * i]) + float(pairs[2 * i + 1])) / 2.0F)) << pairs[2 * i];

    std::vector<std::uint16_t> u16;
    // All 65536 inputs are tried, so nothing is sampled here.
    for (int value = 0; value <= 65535; ++value)
        u16.push_back(std::uint16_t(value));
    auto const centred = desktop::downmix_u16(u16, 1);
    for (std::size_t i = 0; i < u16.size(); ++i)
        ASSERT_EQ(centred[i], reference((float(u16[i]) - 32768.0F) * (1.0F / 32768.0F) * 32767.0F)) << u16[i];
}

TEST(PeakLevel, IsTheLoudestSampleOver32767)
{
    EXPECT_EQ(desktop::peak_level(Mono {}), 0.0F);
    // Loudness goes by magnitude, so -16384 wins over 16000.
    EXPECT_EQ(desktop::peak_level(Mono { 100, -16384, 16000 }), 16384.0F / 32767.0F);
    // The magnitude 32768 is one more than the divisor, so the result lies slightly above 1.
    EXPECT_GT(desktop::peak_level(Mono { -32768 }), 1.0F) << "readers clamp";
}

TEST(WriteInterleaved, AppendsMonoSamplesAndStoresThePeak)
{
    SampleList samples;
    LevelCell level { 0 };
    desktop::write_interleaved_f32(std::vector<float> { 0.5F, 0.5F }, 2, samples, level);
    // The frames average to 0 and 200, so the stored level falls from the 16384 / 32767 of the
    // previous buffer.
    desktop::write_interleaved_i16(std::vector<std::int16_t> { 100, -100, 200, 200 }, 2, samples, level);
    EXPECT_EQ(std::bit_cast<float>(level.load()), 200.0F / 32767.0F) << "the level of the last buffer only";
    desktop::write_interleaved_u16(std::vector<std::uint16_t> { 32768 }, 1, samples, level);
    EXPECT_EQ(std::bit_cast<float>(level.load()), 0.0F);
    // One list collects all three formats in call order: 16384 from f32, 0 and 200 from i16, 0
    // from u16.
    EXPECT_EQ(**samples.lock(), (Mono { 16384, 0, 200, 0 }));

    desktop::write_interleaved_f32(std::vector<float> { 1.0F }, 0, samples, level);
    EXPECT_EQ((*samples.lock())->size(), 4U) << "no channels, no samples";
}

TEST(WriteInterleaved, APoisonedListLosesTheBufferButNotTheLevel)
{
    SampleList samples;
    LevelCell level { 0 };
    samples.poison_for_testing();
    desktop::write_interleaved_f32(std::vector<float> { 0.25F }, 1, samples, level);
    // 0.25 becomes 8192, and its peak is published although the list could not be locked, so a
    // level display keeps working.
    EXPECT_EQ(std::bit_cast<float>(level.load()), 8192.0F / 32767.0F);
    EXPECT_FALSE(samples.lock());
}

}
