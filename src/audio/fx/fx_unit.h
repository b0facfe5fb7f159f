// What every effect of the track chain provides, and the pieces they share.
//
// An effect is one struct in its own file (src/audio/fx/<name>.{h,cpp}) and one
// line of the registry (fx/registry.h). The struct holds:
//   kId          its number in TrackFX::chain and in the project file
//   kParams      its parameters: where TrackFX keeps each, the rack slider's
//                range and text, the default
//   State        its memory, one per track bus; every value starts at zero
//   process(state, fx, rate, x, n)
//                the effect over n samples in place
//   processOne(state, fx, rate, x)
//                the same code on one sample: process's body, inlined with
//                n = 1 so that the compiler streamlines it for the bus's
//                sample-by-sample path
// and may hold:
//   kLines, line(state, i), lineLength(fx, rate, i)
//                      its delay lines, which the bus sizes off the audio thread
//   processPair(...)   two buses side by side (the same result as process on
//                      each; faster for filters whose samples depend on the last)
//   kBeforeChain       acts before the whole chain when the chain names it,
//                      with idle(state, x, n) run while it does not
//   tailSeconds(fx)    how long it rings on after its input stops
//   kNote              a line the FX rack shows under its sliders
#pragma once
#include <cstddef>
#include <vector>

#include "model/project.h"

namespace qd {

// One parameter of an effect.
struct FxParam {
    const char* id;         // the rack slider's id, "##dt"
    float TrackFX::*field;  // where the track's settings keep it; its place there is its place in the project file
    float lo, hi;           // the slider's range
    float def;              // TrackFX's default
    const char* format;     // the slider's text, "Time %.2fs"
};

// A memory of an effect: cells walked by an index that wraps at the end.
struct FxLine {
    std::vector<float> cells;
    size_t pos = 0;
};

// A filter whose every sample depends on the one before, as a step on its
// state held in locals: Kernel(state, fx, rate), k(x) per sample, k.store(state).
// The pair form runs two of them side by side so that the processor overlaps
// the two chains of dependent operations.
template <class Kernel, class State>
void fxKernelBlock(State& s, const TrackFX& fx, int rate, float* x, size_t n) {
    Kernel k(s, fx, rate);
    for (size_t i = 0; i < n; ++i) k(x[i]);
    k.store(s);
}

template <class Kernel, class State>
void fxKernelPair(State& sa, const TrackFX& fa, int ra, float* xa, State& sb, const TrackFX& fb, int rb, float* xb,
                  size_t n) {
    Kernel ka(sa, fa, ra), kb(sb, fb, rb);
    for (size_t i = 0; i < n; ++i) {
        ka(xa[i]);
        kb(xb[i]);
    }
    ka.store(sa);
    kb.store(sb);
}

}  // namespace qd
