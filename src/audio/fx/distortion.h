// Distortion Drive: tanh of the input times 0.8 `drive`, mixed with the dry signal.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxDistortion = 4;

struct DistortionFx {
    static constexpr int kId = kFxDistortion;
    static constexpr FxInfo kInfo = {"local.dist", "Distortion Drive", "Dorv", "DST"};
    struct Params {
        float drive, mix;
    };
    static constexpr FxParam kParams[] = {{"dist.drive", "##dd", 1.0f, 10.0f, 2.6f, "Drive %.1f"},
                                          {"dist.mix", "##dm", 0.0f, 1.0f, 0.7f, "Mix %.2f"}};

    struct State {};

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
};

}  // namespace qd
