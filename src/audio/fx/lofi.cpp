#include "audio/fx/lofi.h"

#include <algorithm>
#include <cmath>

namespace qd {

namespace {

// The effect over n samples; process and processOne (n = 1) are this body.
[[gnu::always_inline]] inline void run(LofiFx::State& s, const LofiFx::Params& fx, int, float* x, size_t n) {
    if (s.holdLen == 0) s.holdLen = 8;
    const int bits = std::clamp(int(fx.bits + 0.5f), 3, 16);
    const float q = float(1 << bits), dry = 1.0f - fx.mix, wet = fx.mix;
    const bool pow2 = (s.holdLen & (s.holdLen - 1)) == 0;
    const uint64_t wrap = s.holdLen * s.holdLen;
    // The output changes only when a new value is held.
    auto crushed = [&](float hold) { return dry * hold + wet * (std::floor(hold * q) / q); };
    auto phaseOf = [&](uint64_t count) { return pow2 ? count & (s.holdLen - 1) : count % s.holdLen; };
    float y = phaseOf(s.holdCount) == 0 ? 0.0f : crushed(s.holdValue);  // a block that starts holding sets it
    for (size_t i = 0; i < n; ++i) {
        const uint64_t phase = phaseOf(s.holdCount);
        if (phase == 0) {
            s.holdValue = x[i];
            y = crushed(s.holdValue);
        }
        if (++s.holdCount >= wrap) s.holdCount = 0;
        x[i] = y;
    }
}

}  // namespace

void LofiFx::process(State& s, const Params& fx, int rate, float* x, size_t n) { run(s, fx, rate, x, n); }

void LofiFx::processOne(State& s, const Params& fx, int rate, float& x) { run(s, fx, rate, &x, 1); }

}  // namespace qd
