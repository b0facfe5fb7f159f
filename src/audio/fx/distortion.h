// Distortion Drive: tanh of the input times 0.8 distDrive, mixed with the dry signal.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

struct DistortionFx {
    static constexpr int kId = kFxDistortion;
    static constexpr FxParam kParams[] = {{"##dd", &TrackFX::distDrive, 1.0f, 10.0f, 2.6f, "Drive %.1f"},
                                          {"##dm", &TrackFX::distMix, 0.0f, 1.0f, 0.7f, "Mix %.2f"}};

    struct State {};

    static void process(State& s, const TrackFX& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const TrackFX& fx, int rate, float& x);
};

}  // namespace qd
