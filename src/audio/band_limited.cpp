#include "audio/band_limited.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qd {

namespace {

constexpr double kBeta = 8.0;  // Kaiser window: side lobes near -85 dB
// The passband ends below Nyquist so that the transition band is over before
// it: 0.42 of the output rate (18.5 kHz at 44.1 kHz).
constexpr double kCutoff = 0.42;

// Four floats in a vector register (a compiler extension of GCC and Clang on every target).
typedef float V4 __attribute__((vector_size(16)));
static_assert(kSincLanes == 8, "a step reads two vectors");

inline V4 load4(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

SincBank makeSincBank(double speed) {
    SincBank b;
    b.speed = std::fabs(speed);
    const double scale = std::max(1.0, b.speed);
    const double twoFc = 2.0 * kCutoff / scale;  // cycles per source sample, doubled
    const double reach = kSincZeros / twoFc;     // source samples on each side
    const int half = int(std::ceil(reach));
    b.half = half;
    b.taps = (2 * half + kSincLanes - 1) / kSincLanes * kSincLanes;
    b.coef.assign(size_t(kSincPhases + 1) * size_t(b.taps), 0.0f);
    const double i0b = besselI0(kBeta);
    // Row p, tap j: the weight of data[i - half + 1 + j] for a position i + p / kSincPhases.
    for (int p = 0; p <= kSincPhases; ++p) {
        const double frac = double(p) / kSincPhases;
        for (int j = 0; j < 2 * half; ++j) {
            const double d = frac - double(j - half + 1);  // position minus tap
            const double u = d * twoFc;                   // in zero crossings
            if (std::fabs(u) >= kSincZeros) continue;
            const double s = u == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
            const double r = u / kSincZeros;
            const double w = besselI0(kBeta * std::sqrt(1 - r * r)) / i0b;
            b.coef[size_t(p) * size_t(b.taps) + size_t(j)] = float(twoFc * s * w);
        }
    }
    return b;
}

float sincRead(const SincBank& b, const float* data, long n, double pos) {
    const double fl = std::floor(pos);
    const long i = long(fl);
    const double x = (pos - fl) * kSincPhases;
    const int p = std::min(int(x), kSincPhases - 1);
    const float f = float(x - double(p));
    const int half = b.half;
    const float* c0 = b.coef.data() + size_t(p) * size_t(b.taps);
    const float* c1 = c0 + b.taps;
    const long first = i - half + 1;
    float s0 = 0, s1 = 0;
    if (first >= 0 && first + b.taps <= n) {
        // Partial sums in vector registers: independent chains (one running sum
        // would wait on each addition), kSincLanes taps a step.
        const float* d = data + first;
        V4 a0 = {}, a1 = {}, b0 = {}, b1 = {};
        for (int j = 0; j < b.taps; j += kSincLanes) {
            const V4 lo = load4(d + j), hi = load4(d + j + 4);
            a0 += lo * load4(c0 + j);
            a1 += hi * load4(c0 + j + 4);
            b0 += lo * load4(c1 + j);
            b1 += hi * load4(c1 + j + 4);
        }
        const V4 a = a0 + a1, bb = b0 + b1;
        s0 = (a[0] + a[1]) + (a[2] + a[3]);
        s1 = (bb[0] + bb[1]) + (bb[2] + bb[3]);
    } else {
        for (int j = 0; j < b.taps; ++j) {
            const long k = first + j;
            if (k < 0 || k >= n) continue;
            s0 += data[k] * c0[j];
            s1 += data[k] * c1[j];
        }
    }
    return s0 + (s1 - s0) * f;
}

}  // namespace qd
