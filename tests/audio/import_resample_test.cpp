// Files at other rates than the pool's: the import's conversion leaves no alias or
// image in the audible band and keeps the level of what passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/sample_loader.h"
#include "support/spectrum.h"
#include "support/wav.h"

using namespace qdtest;

TEST(ImportResample, TonesAtEveryRateKeepTheirLevelAndGainNoProducts) {
    TempDir dir;
    constexpr float kAmp = 0.5f;
    constexpr size_t kN = 8820;  // 5 Hz bins at 44100 Hz
    for (uint32_t rate : {22050u, 32000u, 48000u, 88200u, 96000u}) {
        // 1 kHz, and a tone near the top: 0.45 of the file's rate or 19 kHz, on the 5 Hz grid.
        const double high = std::floor(std::min(0.45 * rate, 19000.0) / 5) * 5;
        for (double hz : {1000.0, high}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz file, " + std::to_string(int(hz)) + " Hz tone");
            const std::string path = dir.file("tone.wav");
            ASSERT_TRUE(writeWav(path, WavSpec{rate, 1, 32, true, false}, sineFrames(hz, rate, size_t(rate) * 3 / 2, 1, kAmp)));
            qd::Sample s;
            char err[256];
            ASSERT_TRUE(qd::loadAudioFile(path.c_str(), s, err, sizeof err)) << err;
            ASSERT_EQ(s.data.size(), 66150u);
            // Half a second in: away from the filter's start and end.
            const std::vector<double> mag = windowedSpectrum(s.data.data() + 22050, kN);
            const int bin = int(std::lround(hz / 5));
            EXPECT_NEAR(20 * std::log10(mag[size_t(bin)] / kAmp), 0.0, 0.1);
            int where = 0;
            EXPECT_LT(worstProductDb(mag, bin, &where), -90.0) << "worst product at " << where * 5 << " Hz";
        }
    }
}
