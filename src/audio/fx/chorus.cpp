#include "audio/fx/chorus.h"

#include <algorithm>
#include <cmath>

namespace qd {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

size_t fxChorusLength(float chorusDepth, int rate) {
    double h;
    if (chorusDepth < 0.0005f) h = 0.0055;
    else if (chorusDepth > 0.02f) h = 0.025;
    else h = 0.005 + double(chorusDepth);
    return size_t(std::floor(double(rate) * h));
}

size_t ChorusFx::lineLength(const Params& fx, int rate, int) { return fxChorusLength(fx.depth, rate); }

namespace {

// The effect over n samples; process and processOne (n = 1) are this body.
[[gnu::always_inline]] inline void run(ChorusFx::State& s, const ChorusFx::Params& fx, int rate, float* x, size_t n) {
    const size_t m = s.line.cells.size();
    if (m < 3) return;
    if (s.line.pos >= m) s.line.pos = 0;
    const int sr = rate > 0 ? rate : 44100;
    const double w = 2.0 * kPi * std::clamp(double(fx.rate), 0.1, 8.0);
    const float d = std::clamp(fx.depth, 0.0005f, 0.02f);
    const float inc = float(w / sr), twoPi = float(2.0 * kPi), fsr = float(sr);
    const float wet = fx.mix, dry = 1.0f - fx.mix;
    float* line = s.line.cells.data();
    size_t pos = s.line.pos;
    float phase = s.phase;
    const float ahead = s.right && fx.width > 0 ? std::min(fx.width, 1.0f) * float(kPi / 2) : 0.0f;
    for (size_t i = 0; i < n; ++i) {
        line[pos] = x[i];
        phase += inc;
        if (phase > twoPi) phase -= twoPi;
        // The offset rounds down to whole samples: for a positive value the conversion alone truncates.
        const float fo = ((0.5f * std::sin(ahead == 0.0f ? phase : phase + ahead) + 0.5f) * d + 0.005f) * fsr;
        size_t o = fo > 0 ? size_t(fo) : 0;
        if (o > m - 1) o = m - 1;
        const size_t read = pos >= o ? pos - o : pos + m - o;  // (pos + m - o) mod m
        x[i] = wet * line[read] + dry * x[i];
        if (++pos >= m) pos = 0;
    }
    s.line.pos = pos;
    s.phase = phase;
}

}  // namespace

void ChorusFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void ChorusFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

}  // namespace qd
