// The distortion's tanh, inlined and free of branches so that a block of
// samples runs through it in vector registers. Worked out in double precision
// and rounded once to float, so it stays within about one float step of
// std::tanh: tanh(a) = (1 - e) / (1 + e) with e = exp(-2a), the exponential
// split into a power of two and a Taylor series of degree 9 (error near 1e-12).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qd {

inline double fxExpNegative(double y) {  // exp(y) for y in [-40, 0]
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471806019545;  // 32 significant bits: k * hi is exact
    constexpr double kLn2Lo = -4.2009150726810846e-11;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to a whole number
    const double t = y * kLog2e + kRound;
    const double k = t - kRound;
    const double r = (y - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln(2)/2
    const double p =
        1 + r * (1 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 +
            r * (1.0 / 5040 + r * (1.0 / 40320 + r * (1.0 / 362880)))))))));
    int64_t tb, rb;
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&rb, &kRound, sizeof rb);
    const int64_t scaleBits = (tb - rb + 1023) << 52;  // 2^k: the low bits of t hold k
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return p * scale;
}

inline float fxTanh(float x) {
    const double a = std::fabs(double(x));
    const double c = a > 20.0 ? 20.0 : a;  // tanh(20) is 1 in float; NaN passes through
    const double e = fxExpNegative(-2.0 * c);
    const double q = (1.0 - e) / (1.0 + e);
    const double t = c < 1e-5 ? c : q;  // below 1e-5 tanh(a) is a to float precision
    return float(std::copysign(t, double(x)));
}

}  // namespace qd
