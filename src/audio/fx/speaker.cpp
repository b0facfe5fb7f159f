#include "audio/fx/speaker.h"

#include <cmath>

namespace qd {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Kernel {
    double ka, kb;
    float wet, dry, hi, lo;
    Kernel(SpeakerFx::State& s, const SpeakerFx::Params& fx, int rate) {
        if (s.rate != rate) {
            const double sr = double(rate > 0 ? rate : 44100);
            s.a = std::exp(-2.0 * kPi * 3400.0 / sr);
            s.b = std::exp(-2.0 * kPi * 320.0 / sr);
            s.rate = rate;
        }
        ka = 1.0 - s.a;
        kb = 1.0 - s.b;
        wet = 1.7f * fx.mix;
        dry = 1.0f - fx.mix;
        hi = s.high;
        lo = s.low;
    }
    void operator()(float& x) {
        hi += (x - hi) * ka;
        lo += (x - lo) * kb;
        x = wet * (hi - 0.9f * lo) + dry * x;
    }
    void store(SpeakerFx::State& s) const {
        s.high = hi;
        s.low = lo;
    }
};

// The effect over n samples; process and processOne (n = 1) are this body.
[[gnu::always_inline]] inline void run(SpeakerFx::State& s, const SpeakerFx::Params& fx, int rate, float* x, size_t n) {
    fxKernelBlock<Kernel>(s, fx, rate, x, n);
}

}  // namespace

void SpeakerFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void SpeakerFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

void SpeakerFx::processPair(State& sa, const Params& fa, int ra, float* xa, State& sb, const Params& fb, int rb,
                            float* xb, size_t n) {
    fxKernelPair<Kernel>(sa, fa, ra, xa, sb, fb, rb, xb, n);
}

}  // namespace qd
