// Deep Bass Amp: a one-pole low-pass of the input added back `boost` - 1
// times. It acts before the whole chain wherever the chain names it; while the
// chain does not, its filter follows the signal, so that switching it on starts
// from the signal rather than from an old value.
#pragma once
#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxBass = 2;

struct BassAmpFx {
    static constexpr int kId = kFxBass;
    static constexpr FxInfo kInfo = {"local.bass", "Deep Bass Amp", "Dorv", "BSS"};
    struct Params {
        float boost;
    };
    static constexpr FxParam kParams[] = {{"bass.boost", "##bs", 1.0f, 3.0f, 1.8f, "Boost %.2f"}};
    static constexpr bool kBeforeChain = true;

    struct State {
        float lp = 0;
    };

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
    static void processPair(State& sa, const Params& fa, int ra, float* xa, State& sb, const Params& fb, int rb,
                            float* xb, size_t n);
    static void idle(State& s, const float* x, size_t n) { s.lp = x[n - 1]; }
};

}  // namespace qd
