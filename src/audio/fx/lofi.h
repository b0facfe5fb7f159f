// LoFi Crusher: holds every eighth sample and floors it to `bits` bits.
#pragma once
#include <cstdint>

#include "audio/fx/fx_unit.h"

namespace qd {

inline constexpr int kFxLofi = 3;

struct LofiFx {
    static constexpr int kId = kFxLofi;
    static constexpr FxInfo kInfo = {"local.lofi", "LoFi Crusher", "Dorv", "LFI"};
    struct Params {
        float bits, mix;
    };
    static constexpr FxParam kParams[] = {{"lofi.bits", "##lb", 3.0f, 16.0f, 8.0f, "Bits %.0f"},
                                          {"lofi.mix", "##lm", 0.0f, 1.0f, 1.0f, "Mix %.2f"}};

    struct State {
        float holdValue = 0;
        uint64_t holdCount = 0;  // wraps at holdLen squared
        uint64_t holdLen = 8;
    };

    static void process(State& s, const Params& fx, int rate, float* x, size_t n);
    static void processOne(State& s, const Params& fx, int rate, float& x);
};

}  // namespace qd
