#include "audio/fx/distortion.h"

#include "audio/fx/fx_tanh.h"

namespace qd {

void DistortionFx::process(State&, const TrackFX& fx, int, float* x, size_t n) {
    const float dry = 1.0f - fx.distMix, wet = fx.distMix, k = 0.8f * fx.distDrive;
    for (size_t i = 0; i < n; ++i) x[i] = dry * x[i] + wet * fxTanh(k * x[i]);
}

}  // namespace qd
