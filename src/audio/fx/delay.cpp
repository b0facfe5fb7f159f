#include "audio/fx/delay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qd {

size_t fxDelayLength(float delayTime, int rate) {
    double t = std::clamp(double(delayTime), 0.03, 1.5);
    return size_t(std::floor(t * rate));
}

size_t DelayFx::lineLength(const Params& fx, int rate, int) { return fxDelayLength(fx.time, rate); }

namespace {

// The effect over n samples; process and processOne (n = 1) are this body.
// The line is walked in runs up to its wrap-around, so the inner loop vectorises.
[[gnu::always_inline]] inline void run(DelayFx::State& s, const DelayFx::Params& fx, int rate, float* x, size_t n) {
    FxLine& l = s.line;
    size_t len = l.cells.size();
    if (s.automated) len = std::min(len, fxDelayLength(fx.time, rate));
    if (len == 0) return;
    if (s.right && fx.width > 0) {  // the right channel's line is shorter by the width's share of 11 ms
        const size_t cut = size_t(double(std::min(fx.width, 1.0f)) * 0.011 * double(rate));
        if (cut < len) len -= cut;
    }
    if (l.pos >= len) l.pos = 0;
    const float fb = fx.feedback, wet = 2.0f * fx.mix;
    for (size_t i = 0; i < n;) {
        const size_t run = std::min(n - i, len - l.pos);
        float* d = l.cells.data() + l.pos;
        float* y = x + i;
        for (size_t k = 0; k < run; ++k) {
            const float e = d[k];
            d[k] = (y[k] - 0.35f * e) * 0.2f + 0.8f * y[k] + fb * e;
            y[k] = y[k] + wet * e;
        }
        l.pos += run;
        if (l.pos >= len) l.pos = 0;
        i += run;
    }
}

}  // namespace

void DelayFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void DelayFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

double DelayFx::tailSeconds(const Params& fx) {
    // The line plays at most 1.5 s (fxDelayLength); a longer stored time must
    // not stretch the tail to hours.
    const double dt = std::min(double(fx.time), 1.5);
    if (dt <= 0.01) return 0;
    const double g = fx.feedback;
    if (g <= 0) return dt;
    if (g < 1) return dt * (-9.210340371976182 / std::log(g));
    return std::numeric_limits<double>::infinity();  // never dies away: the render's cap ends it
}

}  // namespace qd
