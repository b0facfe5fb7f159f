#include "support/spectrum.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace qdtest {

std::vector<double> windowedSpectrum(const float* x, size_t n) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> xw(n), cosT(n), sinT(n);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * kPi * double(i) / double(n);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        gain += w;
        xw[i] = double(x[i]) * w;
        cosT[i] = std::cos(t);
        sinT[i] = std::sin(t);
    }
    std::vector<double> mag(n / 2 + 1);
    for (size_t k = 0; k < mag.size(); ++k) {
        double re = 0, im = 0;
        size_t idx = 0;
        for (size_t i = 0; i < n; ++i) {
            re += xw[i] * cosT[idx];
            im -= xw[i] * sinT[idx];
            idx += k;
            if (idx >= n) idx -= n;
        }
        mag[k] = 2 * std::hypot(re, im) / gain;
    }
    return mag;
}

double worstProductDb(const std::vector<double>& mag, int bin, int* where) {
    double worst = 0;
    int at = 0;
    for (int k = 0; k < int(mag.size()); ++k) {
        if (std::abs(k - bin) <= kSpectrumLobe) continue;
        if (mag[size_t(k)] > worst) worst = mag[size_t(k)], at = k;
    }
    if (where) *where = at;
    return 20 * std::log10(std::max(worst, 1e-30) / mag[size_t(bin)]);
}

}  // namespace qdtest
