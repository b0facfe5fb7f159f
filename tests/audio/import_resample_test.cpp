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

namespace {

// A linear sweep from f0 to f1 Hz over `frames` frames at `rate`.
std::vector<float> sweepFrames(double f0, double f1, uint32_t rate, size_t frames, float amp) {
    std::vector<float> x(frames);
    const double len = double(frames) / rate;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        x[i] = float(amp * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * len))));
    }
    return x;
}

}  // namespace

// A sweep over the band a file can hold: a file at a lower rate gains no image above
// its own Nyquist frequency; a file at a higher rate swept above the pool's Nyquist
// frequency leaves nothing in the audible band (up to 20 kHz: the resampler lets
// what it removes fold only into the top of the band, above what it keeps).
TEST(ImportResample, SweepsGainNothingBeyondTheirBand) {
    TempDir dir;
    constexpr float kAmp = 0.5f;
    constexpr size_t kN = 8820;  // 5 Hz bins at 44100 Hz
    for (uint32_t rate : {22050u, 32000u, 48000u, 88200u, 96000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz file");
        const bool up = rate < 44100;
        const double f0 = up ? 100.0 : 23000.0;
        const double f1 = up ? 0.45 * rate : std::min(0.45 * rate, 0.5 * rate - 100.0);
        const std::string path = dir.file("sweep.wav");
        ASSERT_TRUE(writeWav(path, WavSpec{rate, 1, 32, true, false}, sweepFrames(f0, f1, rate, size_t(rate) * 3 / 2, kAmp)));
        qd::Sample s;
        char err[256];
        ASSERT_TRUE(qd::loadAudioFile(path.c_str(), s, err, sizeof err)) << err;
        ASSERT_EQ(s.data.size(), 66150u);
        // Windows along the sweep, away from the file's start and end where the filter rings.
        for (size_t at : {size_t(4410), size_t(22050), size_t(39690), size_t(52920)}) {
            SCOPED_TRACE("window at frame " + std::to_string(at));
            const std::vector<double> mag = windowedSpectrum(s.data.data() + at, kN);
            if (up) {
                const double peak = *std::max_element(mag.begin(), mag.end());
                const long above = long((0.5 * rate + 200) / 5);
                EXPECT_LT(20 * std::log10(*std::max_element(mag.begin() + above, mag.end()) / peak), -90.0);
            } else {
                const double worst = *std::max_element(mag.begin(), mag.begin() + 20000 / 5);
                EXPECT_LT(20 * std::log10(worst / kAmp + 1e-30), -90.0);
            }
        }
    }
}
