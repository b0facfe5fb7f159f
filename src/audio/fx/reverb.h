// RoomSpace Reverb: four feedback combs in parallel into two all-passes in series.
// The chain plays an effect id that no effect has as this reverb.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxReverb = 0;

struct ReverbFx {
    static constexpr int kId = kFxReverb;
    static constexpr FxInfo kInfo = {"local.reverb", "RoomSpace Reverb", "Dorv", "RVB"};
    struct Params {
        float size, width;
    };
    // Width: 0 plays the same reverb on each channel; towards 1 the right
    // channel's delays are shortened by up to a few dozen samples, so the two
    // channels' tails no longer match (decorrelated).
    static constexpr FxParam kParams[] = {{"reverb.size", "##rvb", 0.05f, 0.9f, 0.35f, "Size %.2f"},
                                          {"reverb.width", "##rvw", 0.0f, 1.0f, 1.0f, "Width %.2f"}};

    struct State {
        FxLine combs[4];
        FxLine allpass[2];
        bool right = false;  // the right channel of a stereo track (the width applies)
    };
    static constexpr int kLines = 6;  // the combs, then the all-passes
    static FxLine& line(State& s, int i) { return i < 4 ? s.combs[i] : s.allpass[i - 4]; }
    static size_t lineLength(const Params& fx, int rate, int i);

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
    static double tailSeconds(const Params& fx);
};

size_t fxCombLength(int i, int rate);     // i 0..3
size_t fxAllpassLength(int i, int rate);  // i 0..1

}  // namespace qd
