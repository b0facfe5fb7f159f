#include "audio/fx/reverb.h"

#include <algorithm>
#include <cmath>

namespace qd {

namespace {

constexpr double kCombSec[4] = {0.0297, 0.0371, 0.0411, 0.0437};
constexpr double kAllpassSec[2] = {0.0051, 0.0017};
// How much shorter the right channel's delays are at width 1.
constexpr double kCombSpreadSec[4] = {0.00052, 0.00066, 0.00075, 0.00084};
constexpr double kAllpassSpreadSec[2] = {0.00025, 0.00016};

// The cells of a line in use: all of them, less the right channel's spread.
inline size_t inUse(const FxLine& l, double spreadSec, float width, int rate) {
    const size_t len = l.cells.size();
    if (!(width > 0)) return len;
    const size_t s = size_t(double(std::min(width, 1.0f)) * spreadSec * double(rate));
    return s < len ? len - s : len;
}

}  // namespace

size_t fxCombLength(int i, int rate) { return size_t(std::floor(double(rate) * kCombSec[i])); }
size_t fxAllpassLength(int i, int rate) { return size_t(std::floor(double(rate) * kAllpassSec[i])); }

size_t ReverbFx::lineLength(const Params&, int rate, int i) {
    return i < 4 ? fxCombLength(i, rate) : fxAllpassLength(i - 4, rate);
}

namespace {

// The effect over n samples; process and processOne (n = 1) are this body.
// In chunks: the input and the sum of the combs for a chunk sit in two arrays,
// and each memory is walked in runs up to its wrap-around, so the inner loops
// vectorise. Every sample sees the same operations in the same order as when
// the chunk is one sample long.
[[gnu::always_inline]] inline void run(ReverbFx::State& st, const ReverbFx::Params& fx, int rate, float* x, size_t n) {
    constexpr size_t kChunk = 256;
    float in[kChunk], s[kChunk];
    const float wet = 2.0f * fx.size;
    const float width = st.right ? fx.width : 0.0f;  // the left (or only) channel plays every cell
    for (size_t c0 = 0; c0 < n; c0 += kChunk) {
        const size_t cn = std::min(kChunk, n - c0);
        float* y = x + c0;
        for (size_t i = 0; i < cn; ++i) {
            in[i] = 0.4f * y[i];
            s[i] = 0.0f;
        }
        for (int c = 0; c < 4; ++c) {
            FxLine& comb = st.combs[c];
            const size_t len = inUse(comb, kCombSpreadSec[c], width, rate);
            if (len == 0) continue;
            size_t& p = comb.pos;
            if (p >= len) p = 0;
            for (size_t i = 0; i < cn;) {
                const size_t run = std::min(cn - i, len - p);
                float* cell = comb.cells.data() + p;
                for (size_t k = 0; k < run; ++k) {
                    const float d = cell[k];
                    cell[k] = 0.82f * d + in[i + k];
                    s[i + k] += d;
                }
                p += run;
                if (p >= len) p = 0;
                i += run;
            }
        }
        for (size_t i = 0; i < cn; ++i) s[i] *= 0.25f;
        for (int a = 0; a < 2; ++a) {
            FxLine& ap = st.allpass[a];
            const size_t len = inUse(ap, kAllpassSpreadSec[a], width, rate);
            if (len == 0) continue;
            size_t& p = ap.pos;
            if (p >= len) p = 0;
            for (size_t i = 0; i < cn;) {
                const size_t run = std::min(cn - i, len - p);
                float* cell = ap.cells.data() + p;
                for (size_t k = 0; k < run; ++k) {
                    const float e = cell[k];
                    cell[k] = 0.62f * e + s[i + k];
                    s[i + k] = e - s[i + k];
                }
                p += run;
                if (p >= len) p = 0;
                i += run;
            }
        }
        for (size_t i = 0; i < cn; ++i) y[i] = y[i] + wet * s[i];
    }
}

}  // namespace

void ReverbFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void ReverbFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

double ReverbFx::tailSeconds(const Params&) {
    // Each comb keeps 0.82 of its memory a pass, whatever the size (which sets
    // the wet level only). Its memory can hold up to 1 / (1 - 0.82) of the input,
    // and the wet path gains up to 2 * size: the tail lasts until the slowest
    // comb has fallen 100 dB (below -80 dB of the input's peak, with that
    // head-room), then the all-passes (0.62 a pass, in series) ring out as well.
    constexpr double kFall = -11.512925464970229;  // ln(1e-5)
    double t = kFall / std::log(0.82) * kCombSec[3];
    for (double a : kAllpassSec) t += kFall / std::log(0.62) * a;
    return t;
}

}  // namespace qd
