// Speaker Box: a telephone band, the difference of two one-pole low-passes
// (3400 Hz and 320 Hz).
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

struct SpeakerFx {
    static constexpr int kId = kFxSpeaker;
    static constexpr FxParam kParams[] = {{"##sm", &TrackFX::speakerMix, 0.0f, 1.0f, 0.6f, "Mix %.2f"}};
    static constexpr const char* kNote = "telephone band";

    struct State {
        float low = 0, high = 0;
        // Filter coefficients for `rate` (0 = not computed yet).
        double a = 0, b = 0;
        int rate = 0;
    };

    static void process(State& s, const TrackFX& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const TrackFX& fx, int rate, float& x);
    static void processPair(State& sa, const TrackFX& fa, int ra, float* xa, State& sb, const TrackFX& fb, int rb,
                            float* xb, size_t n);
};

}  // namespace qd
