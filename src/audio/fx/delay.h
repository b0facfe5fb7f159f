// EchoBus Delay: one line of `time` seconds (0.03 to 1.5) with feedback.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxDelay = 1;

struct DelayFx {
    static constexpr int kId = kFxDelay;
    static constexpr FxInfo kInfo = {"local.delay", "EchoBus Delay", "Dorv", "ECH"};
    struct Params {
        float time, feedback, mix, width;
    };
    // Width: 0 repeats each channel alike; towards 1 the right channel's repeats
    // come up to 11 ms sooner than the left's.
    static constexpr FxParam kParams[] = {{"delay.time", "##dt", 0.05f, 1.0f, 0.25f, "Time %.2fs"},
                                          {"delay.feedback", "##df", 0.0f, 0.9f, 0.35f, "Fdbk %.2f"},
                                          {"delay.mix", "##dm", 0.0f, 0.9f, 0.3f, "Mix %.2f"},
                                          {"delay.width", "##dw", 0.0f, 1.0f, 1.0f, "Width %.2f"}};

    struct State {
        FxLine line;
        bool right = false;  // the right channel of a stereo track (the width applies)
        // A lane moves its parameters: the time sets the period, the line being
        // as long as the lane's longest time; else the line's length does (it
        // never shrinks, so a time shortened by hand keeps the longer period).
        bool automated = false;
    };
    static constexpr int kLines = 1;
    static FxLine& line(State& s, int) { return s.line; }
    static size_t lineLength(const Params& fx, int rate, int i);

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
    // Until the repeats are 80 dB down.
    static double tailSeconds(const Params& fx);
};

size_t fxDelayLength(float time, int rate);

}  // namespace qd
