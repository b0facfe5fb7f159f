#include "audio/fx/distortion.h"

#include "audio/fx/fx_tanh.h"

namespace qd {

namespace {

// The effect over n samples; process and processOne (n = 1) are this body.
[[gnu::always_inline]] inline void run(DistortionFx::State&, const DistortionFx::Params& fx, int, float* x, size_t n) {
    const float dry = 1.0f - fx.mix, wet = fx.mix, k = 0.8f * fx.drive;
    for (size_t i = 0; i < n; ++i) x[i] = dry * x[i] + wet * fxTanh(k * x[i]);
}

}  // namespace

void DistortionFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void DistortionFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

}  // namespace qd
