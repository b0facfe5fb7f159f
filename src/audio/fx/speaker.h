// Speaker Box: a telephone band, the difference of two one-pole low-passes
// (3400 Hz and 320 Hz).
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxSpeaker = 5;

struct SpeakerFx {
    static constexpr int kId = kFxSpeaker;
    static constexpr FxInfo kInfo = {"local.speaker", "Speaker Box", "Dorv", "SPK"};
    struct Params {
        float mix;
    };
    static constexpr FxParam kParams[] = {{"speaker.mix", "##sm", 0.0f, 1.0f, 0.6f, "Mix %.2f"}};
    static constexpr const char* kNote = "telephone band";

    struct State {
        float low = 0, high = 0;
        // Filter coefficients for `rate` (0 = not computed yet).
        double a = 0, b = 0;
        int rate = 0;
    };

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
    static void processPair(State& sa, const Params& fa, int ra, float* xa, State& sb, const Params& fb, int rb,
                            float* xb, size_t n);
};

}  // namespace qd
