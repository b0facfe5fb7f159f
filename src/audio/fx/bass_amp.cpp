#include "audio/fx/bass_amp.h"

namespace qd {

namespace {

struct Kernel {
    float boost, lp;
    Kernel(const BassAmpFx::State& s, const BassAmpFx::Params& fx, int) : boost(fx.boost - 1.0f), lp(s.lp) {}
    void operator()(float& x) {
        lp += (double(x) - double(lp)) * 0.045;
        x = x + boost * lp;
    }
    void store(BassAmpFx::State& s) const { s.lp = lp; }
};

// The effect over n samples; process and processOne (n = 1) are this body.
[[gnu::always_inline]] inline void run(BassAmpFx::State& s, const BassAmpFx::Params& fx, int rate, float* x, size_t n) {
    fxKernelBlock<Kernel>(s, fx, rate, x, n);
}

}  // namespace

void BassAmpFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void BassAmpFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

void BassAmpFx::processPair(State& sa, const Params& fa, int ra, float* xa, State& sb, const Params& fb, int rb,
                            float* xb, size_t n) {
    fxKernelPair<Kernel>(sa, fa, ra, xa, sb, fb, rb, xb, n);
}

}  // namespace qd
