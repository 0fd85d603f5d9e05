#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "media/AudioLevel.h"

using namespace kel;

namespace {

// `n` samples: a constant `dc` plus a cosine of `amp` that turns `cycles`
// times over the first `period` samples.
std::vector<int16_t> Tone(size_t n, double dc, double amp, int cycles, size_t period)
{
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<int16_t>(std::lround(dc + amp * std::cos(2 * M_PI * cycles * double(i) / double(period))));
    return s;
}

} // namespace

// Each bin holds the amplitude of its frequency over the first `spectrum`
// samples: a steady level in bin 0, a tone in its own bin (and the mirror
// bin), nothing elsewhere.
TEST(AudioLevelMeter, MagnitudesAreTheAmplitudesOfTheBins)
{
    struct Case {
        size_t spectrum;
        double dc, amp;
        int cycles;
    };
    for (const Case& c : {Case{128, 300, 8000, 5}, Case{128, 0, 12000, 63}, Case{32, -2000, 4000, 3},
                          Case{32, 0, 30000, 1}}) {
        SCOPED_TRACE(testing::Message() << "spectrum " << c.spectrum << " bin " << c.cycles);
        TAudioLevelMeter meter(c.spectrum);
        // A block longer than the spectrum: only its first samples count.
        meter.Feed(Tone(c.spectrum * 3, c.dc, c.amp, c.cycles, c.spectrum));
        const auto mag = meter.Magnitudes();
        ASSERT_EQ(mag.size(), c.spectrum);
        for (size_t k = 0; k < c.spectrum; ++k) {
            // A real signal shows in its bin and in the mirror bin n - k.
            const bool tone = k == size_t(c.cycles) || k == c.spectrum - size_t(c.cycles);
            const double want = k == 0 ? std::abs(c.dc) : tone ? c.amp : 0.0;
            EXPECT_NEAR(mag[k], want, 2.0) << "bin " << k;
        }
    }
}

TEST(AudioLevelMeter, LevelAndPeakFollowTheLastBlock)
{
    TAudioLevelMeter meter(128);
    int level = -1, peak = -1;
    EXPECT_FALSE(meter.TryLevel(level));
    meter.Feed(Tone(320, 0, 15100, 4, 128));
    ASSERT_TRUE(meter.TryLevel(level));
    ASSERT_TRUE(meter.TryPeak(peak));
    EXPECT_EQ(level, 100);          // 15000 in bin 0..31 is the gauge's 100
    EXPECT_EQ(peak, 15100 * 100 / 32768);

    // A short block: the missing samples count as silence.
    meter.Feed(Tone(64, 0, 6000, 0, 128));
    EXPECT_NEAR(meter.Magnitudes()[0], 3000, 1);
    // A new spectrum length forgets the last block.
    meter.SetSpectrumLength(32);
    EXPECT_FALSE(meter.TryLevel(level));
    meter.Feed(Tone(32, 0, 9000, 2, 32));
    EXPECT_EQ(meter.Magnitudes().size(), 32u);
    EXPECT_NEAR(meter.Magnitudes()[2], 9000, 2);
}
