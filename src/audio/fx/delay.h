// EchoBus Delay: one line of delayTime seconds (0.03 to 1.5) with feedback.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

struct DelayFx {
    static constexpr int kId = kFxDelay;
    static constexpr FxParam kParams[] = {{"##dt", &TrackFX::delayTime, 0.05f, 1.0f, 0.25f, "Time %.2fs"},
                                          {"##df", &TrackFX::delayFeedback, 0.0f, 0.9f, 0.35f, "Fdbk %.2f"},
                                          {"##dm", &TrackFX::delayMix, 0.0f, 0.9f, 0.3f, "Mix %.2f"}};

    struct State {
        FxLine line;
    };
    static constexpr int kLines = 1;
    static FxLine& line(State& s, int) { return s.line; }
    static size_t lineLength(const TrackFX& fx, int rate, int i);

    static void process(State& s, const TrackFX& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const TrackFX& fx, int rate, float& x);
    // Until the repeats are 80 dB down.
    static double tailSeconds(const TrackFX& fx);
};

size_t fxDelayLength(float delayTime, int rate);

}  // namespace qd
