// Re-pitched clips read their samples band-limited: the tone lands on its new
// frequency and nothing above the new Nyquist frequency folds back. Measured
// with a windowed FFT of the rendered mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "audio/band_limited.h"
#include "audio/engine.h"

namespace qd {
namespace {

// Magnitudes (dB) of the Blackman-Harris windowed spectrum of x (size a power of two).
std::vector<double> spectrumDb(std::vector<float> x) {
    // Applies a four-term Blackman-Harris window, then an in-place iterative radix-2 FFT. n must
    // be a power of two for the bit reversal and butterflies to index correctly; the result keeps
    // the n/2 bins up to Nyquist.
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * M_PI * double(i) / double(n);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
    }
    // j holds i bit-reversed and is advanced by adding one from the top bit down, with carries.
    // Swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {  // bit reversal
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each stage doubles the butterfly span; wl is the stage's twiddle step e^(-2πi/len), and w
    // walks it across half the span.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> db(n / 2);
    // The 1e-20 keeps log10 finite on an exactly zero bin, which then reads about -400 dB.
    for (size_t i = 0; i < n / 2; ++i) db[i] = 20 * std::log10(std::abs(a[i]) + 1e-20);
    return db;
}

struct Case {
    int semitones;
    double low, high;  // the source's two tones (Hz); the high one must vanish when sped up
};

TEST(BandLimited, RepitchedClipKeepsItsToneAndFoldsNothingBack) {
    // Sped up, every high tone passes the 22050 Hz Nyquist frequency: 16000 × 2^(7/12) ≈ 23970 Hz,
    // and 14000 × 2 = 28000 Hz. Slowed an octave, 9000 Hz becomes 4500 Hz and must stay.
    const Case cases[] = {{7, 1000, 16000}, {12, 1000, 14000}, {-12, 3000, 9000}, {5, 2000, 19000}};
    const int sr = 44100;
    for (const Case& c : cases) {
        const double speed = std::pow(2.0, c.semitones / 12.0);
        Project p;
        Sample s;
        s.rate = sr;
        for (int i = 0; i < sr * 4; ++i)
            s.data.push_back(float(0.4 * std::sin(2 * M_PI * c.low * i / sr) + 0.4 * std::sin(2 * M_PI * c.high * i / sr)));
        const int sid = p.addSample(s);
        const int t = p.addTrack("A");
        Clip clip;
        clip.sampleId = sid;
        clip.trackId = t;
        clip.start = 0;
        clip.length = float(1.5);
        clip.srcStart = 0.25f;
        // 1.5 s of output reads 1.5 × speed seconds of source. At +12 that is 0.25 s to 3.25 s,
        // inside the 4 s sample.
        clip.srcEnd = float(0.25 + 1.5 * speed);
        p.addClip(clip);
        AudioEngine engine;
        MixBuffer mix;
        char msg[256] = {};
        ASSERT_TRUE(engine.renderMix(p, MixdownOptions{}, mix, RenderControl{}, msg, sizeof msg)) << msg;
        const size_t n = 16384;
        ASSERT_GT(mix.samples.size(), n + 8000);
        const std::vector<double> db = spectrumDb(std::vector<float>(mix.samples.begin() + 4000, mix.samples.begin() + 4000 + long(n)));
        // 44100 / 16384 ≈ 2.69 Hz per bin, so near accepts bins within about 16 Hz of the expected
        // tone.
        const double binHz = double(sr) / double(n);
        auto near = [&](size_t bin, double hz) { return std::fabs(double(bin) * binHz - hz) < 6 * binHz; };
        const double lowOut = c.low * speed, highOut = c.high * speed;
        size_t peak = 0;
        for (size_t b = 1; b < db.size(); ++b)
            if (db[b] > db[peak]) peak = b;
        // The high tone counts as allowed only if it lands below 0.45 × 44100 ≈ 19845 Hz, as in
        // the −12 case.
        EXPECT_TRUE(near(peak, lowOut) || (highOut < 0.45 * sr && near(peak, highOut)))
            << c.semitones << " st: the loudest bin is at " << double(peak) * binHz << " Hz";
        double worst = -1e9;
        // Bins 0 to 3 are skipped. Everything outside the allowed tones, aliases included, must
        // lie 70 dB under the peak.
        for (size_t b = 4; b < db.size(); ++b) {
            if (near(b, lowOut) || (highOut < 0.45 * sr && near(b, highOut))) continue;
            worst = std::max(worst, db[b] - db[peak]);
        }
        EXPECT_LT(worst, -70.0) << c.semitones << " semitones";
    }
}

TEST(BandLimited, ReadsAToneBelowTheCutoffAsItIsAnywhereBetweenSamples) {
    // Slowed down a little, the kernel passes a tone below its cutoff unchanged.
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2 * M_PI * 3000.0 * double(i) / 44100.0));
    const SincBank r = makeSincBank(0.9);
    double err = 0;
    // Positions sit a quarter sample off the grid, from 1000.25 to 2999.25, far from both ends of
    // the 4096-sample buffer.
    for (double pos = 1000.25; pos < 3000; pos += 1.0)
        err = std::max(err, double(std::fabs(sincRead(r, x.data(), long(x.size()), pos) -
                                             float(std::sin(2 * M_PI * 3000.0 * pos / 44100.0)))));
    // −60 dB means the largest error stays below 0.001 of the tone's unit amplitude.
    EXPECT_LT(20 * std::log10(err), -60.0);
}

}  // namespace
}  // namespace qd
