// Wide Chorus: the input read back from a line at a delay swept by a sine of
// chorusRate Hz between 5 ms and 5 ms + chorusDepth s.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

struct ChorusFx {
    static constexpr int kId = kFxChorus;
    static constexpr FxParam kParams[] = {{"##cr", &TrackFX::chorusRate, 0.1f, 8.0f, 1.2f, "Rate %.1fHz"},
                                          {"##cd", &TrackFX::chorusDepth, 0.0f, 0.02f, 0.004f, "Depth %.3f"},
                                          {"##cm", &TrackFX::chorusMix, 0.0f, 1.0f, 0.4f, "Mix %.2f"}};

    struct State {
        FxLine line;
        float phase = 0;
    };
    static constexpr int kLines = 1;
    static FxLine& line(State& s, int) { return s.line; }
    static size_t lineLength(const TrackFX& fx, int rate, int i);

    static void process(State& s, const TrackFX& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const TrackFX& fx, int rate, float& x);
};

size_t fxChorusLength(float chorusDepth, int rate);

}  // namespace qd
