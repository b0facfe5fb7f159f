// Measures of rendered notes shared by the SoundFont benchmarks: a sound file
// read as mono, and the fundamental of a steady stretch (see sf2_pitch.cpp).
#pragma once
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace bench {

// Mono (channels averaged) float samples of a sound file; empty on failure.
inline std::vector<float> readMono(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> inter(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) {
        float s = 0;
        for (int c = 0; c < info.channels; ++c) s += inter[i * size_t(info.channels) + size_t(c)];
        mono[i] = s / float(info.channels);
    }
    return mono;
}

// Squared difference between the window and itself shifted by `lag`.
inline double diff(const std::vector<float>& x, size_t from, size_t len, size_t lag) {
    double d = 0;
    for (size_t i = from; i < from + len; ++i) {
        const double e = double(x[i]) - double(x[i + lag]);
        d += e * e;
    }
    return d;
}

// Sub-sample position of the minimum of diff() near `lag` (searched +-radius).
inline double refineDip(const std::vector<float>& x, size_t from, size_t len, size_t lag, size_t radius) {
    size_t best = lag;
    double bestD = diff(x, from, len, lag);
    for (size_t l = lag > radius ? lag - radius : 1; l <= lag + radius; ++l) {
        const double d = diff(x, from, len, l);
        if (d < bestD) bestD = d, best = l;
    }
    const double a = diff(x, from, len, best - 1), c = diff(x, from, len, best + 1);
    const double den = a - 2 * bestD + c;
    return double(best) + (den > 0 ? 0.5 * (a - c) / den : 0.0);
}

// Fundamental in Hz of x[from0, from0 + 0.5 s) (the shifted copy reads up to 0.8 s + the
// longest lag); 0 when no period is found.
inline double fundamental(const std::vector<float>& x, int rate, double from0 = 0.3) {
    const size_t from = size_t(from0 * rate), span = size_t(0.5 * rate);
    const size_t minLag = size_t(rate / 2500), maxLag = size_t(rate / 25);
    const size_t len = span - maxLag;
    if (x.size() < from + span + maxLag) return 0;
    // Cumulative-mean-normalised difference: the first lag where it drops below
    // the threshold (then its local minimum) is the period.
    std::vector<double> d(maxLag + 1), nd(maxLag + 1, 1.0);
    double sum = 0;
    for (size_t l = 1; l <= maxLag; ++l) {
        d[l] = diff(x, from, len, l);
        sum += d[l];
        nd[l] = sum > 0 ? d[l] * double(l) / sum : 1.0;
    }
    size_t period = 0;
    for (size_t l = minLag; l < maxLag; ++l)
        if (nd[l] < 0.2) {
            while (l + 1 < maxLag && nd[l + 1] < nd[l]) ++l;
            period = l;
            break;
        }
    if (!period) {  // no deep dip: take the deepest one
        period = minLag;
        for (size_t l = minLag; l < maxLag; ++l)
            if (nd[l] < nd[period]) period = l;
    }
    // A dip that leaves a tenth more of the signal than the dip at twice its lag was a
    // strong second harmonic, not the period. Without this, two renders of one note
    // whose half-period dip sits near the threshold (a layered organ: 0.19 in one,
    // 0.22 in the other, 0.06 at the period in both) are measured an octave apart.
    for (;;) {
        const size_t twice = 2 * period, radius = std::max<size_t>(2, period / 50);
        if (twice + radius >= maxLag) break;
        size_t best = twice - radius;
        for (size_t l = twice - radius; l <= twice + radius; ++l)
            if (nd[l] < nd[best]) best = l;
        if (!(nd[period] - nd[best] > 0.1)) break;
        period = best;
    }
    const double p1 = refineDip(x, from, len, period, 1);
    // The dip at m periods, located as finely, divides the interpolation error by m.
    const size_t longLen = span / 2;
    const size_t m = std::max<size_t>(1, size_t(double(span - longLen) / p1));
    const double pm = refineDip(x, from, longLen, size_t(std::lround(p1 * double(m))), 2);
    return double(rate) * double(m) / pm;
}

}  // namespace bench
