// Dithered 16- and 24-bit exports: the error against the mix is flat noise of half
// a step RMS, with no trace of the signal in it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "support/files.h"
#include "support/spectrum.h"
#include "support/wav.h"

namespace qd {

TEST(ExportDither, ErrorIsFlatNoiseAtTheDepthsFloor) {
    qdtest::TempDir dir;
    const size_t n = 44100 * 4;
    const std::vector<float> x = qdtest::sineFrames(1000, 44100, n, 1, 0.25f);
    struct Case {
        int format, bitDepth;
        double full, floorDb;  // steps per unit; half a step RMS in dB
    } cases[] = {{0, 0, 32767, -96.3}, {0, 1, 8388607, -144.5}, {1, 0, 32767, -96.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.bitDepth));
        MixdownOptions o;
        o.format = c.format;
        o.bitDepth = c.bitDepth;
        o.dither = true;
        const std::string path = dir.file(c.format == 0 ? "d.wav" : "d.flac");
        char err[256] = {};
        ASSERT_TRUE(encodeMixdown(path.c_str(), x.data(), n, 44100, o, err, sizeof err)) << err;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_TRUE(f);
        std::vector<int> y(n);
        ASSERT_EQ(sf_read_int(f, y.data(), sf_count_t(n)), sf_count_t(n));
        sf_close(f);
        std::vector<float> e(n);
        double e2 = 0;
        const int shift = c.bitDepth == 0 ? 16 : 8;  // libsndfile reads into the top bits of an int
        for (size_t i = 0; i < n; ++i) {
            const double err = double(y[i] >> shift) / c.full - double(x[i]);
            e[i] = float(err);
            e2 += err * err;
        }
        EXPECT_NEAR(10 * std::log10(e2 / double(n)), c.floorDb, 1.0);
        // Spectrum of the error averaged over 8 stretches: flat across the band, and
        // no bin standing out as a harmonic of the tone would.
        constexpr size_t kN = 4410;
        std::vector<double> p(kN / 2 + 1, 0.0);
        for (size_t s = 0; s < 8; ++s) {
            // Scaled up so that the error's tiny values keep their precision as floats.
            std::vector<float> seg(e.begin() + long(s * kN), e.begin() + long((s + 1) * kN));
            for (float& v : seg) v *= float(c.full);
            const std::vector<double> m = qdtest::windowedSpectrum(seg.data(), kN);
            for (size_t k = 0; k < p.size(); ++k) p[k] += m[k] * m[k] / 8;
        }
        double bands[4] = {}, mean = 0, loudest = 0;
        for (size_t k = 1; k < kN / 2; ++k) {
            bands[k * 4 / (kN / 2)] += p[k] / double(kN / 8);
            mean += p[k] / double(kN / 2 - 1);
            loudest = std::max(loudest, p[k]);
        }
        for (double b : bands) EXPECT_NEAR(10 * std::log10(b / mean), 0.0, 1.0);
        EXPECT_LT(10 * std::log10(loudest / mean), 10.0);
    }
}

}  // namespace qd
