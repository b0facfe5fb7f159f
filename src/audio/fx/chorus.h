// Wide Chorus: the input read back from a line at a delay swept by a sine of
// `rate` Hz between 5 ms and 5 ms + `depth` s.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxChorus = 6;

struct ChorusFx {
    static constexpr int kId = kFxChorus;
    static constexpr FxInfo kInfo = {"local.chorus", "Wide Chorus", "Dorv", "CHO"};
    struct Params {
        float rate, depth, mix, width;
    };
    // Width: 0 sweeps both channels alike; towards 1 the right channel's sweep
    // runs up to a quarter turn ahead of the left's.
    static constexpr FxParam kParams[] = {{"chorus.rate", "##cr", 0.1f, 8.0f, 1.2f, "Rate %.1fHz"},
                                          {"chorus.depth", "##cd", 0.0f, 0.02f, 0.004f, "Depth %.3f"},
                                          {"chorus.mix", "##cm", 0.0f, 1.0f, 0.4f, "Mix %.2f"},
                                          {"chorus.width", "##cw", 0.0f, 1.0f, 1.0f, "Width %.2f"}};

    struct State {
        FxLine line;
        float phase = 0;
        bool right = false;  // the right channel of a stereo track (the width applies)
    };
    static constexpr int kLines = 1;
    static FxLine& line(State& s, int) { return s.line; }
    static size_t lineLength(const Params& fx, int rate, int i);

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
};

size_t fxChorusLength(float depth, int rate);

}  // namespace qd
