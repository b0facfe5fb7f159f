// What every effect of the track chain provides, and the pieces they share.
//
// An effect is one struct in its own file (src/audio/fx/<name>.{h,cpp}) and one
// line of the registry (fx/registry.h). The struct holds:
//   kId          its number in TrackFX::chain and in the project file; never
//                reused, since stored files name effects by it
//   kInfo        its row in the plug-in list: id, name, vendor, tag
//   Params       its parameters' values, as floats in kParams's order
//   kParams      one entry per field of Params: the key the track settings and
//                the project file keep it under ("delay.time"), the rack
//                slider's range and text, the default
//   State        its memory, one per track bus; every value starts at zero
//   process(state, params, rate, x, n)
//                the effect over n samples in place
//   processOne(state, params, rate, x)
//                the same code on one sample: process's body, inlined with
//                n = 1 so that the compiler streamlines it for the bus's
//                sample-by-sample path
// and may hold:
//   kLines, line(state, i), lineLength(params, rate, i)
//                      its delay lines, which the bus sizes off the audio thread
//   processPair(...)   two buses side by side (the same result as process on
//                      each; faster for filters whose samples depend on the last)
//   kBeforeChain       acts before the whole chain when the chain names it,
//                      with idle(state, x, n) run while it does not
//   tailSeconds(params) how long it rings on after its input stops
//   kNote              a line the FX rack shows under its sliders
#pragma once
#include <cstddef>
#include <vector>

#include "instruments/synth.h"
#include "model/project.h"

namespace qd {

// One parameter of an effect.
struct FxParam {
    const char* key;     // "delay.time": its name in TrackFX::params and the project file
    const char* id;      // the rack slider's id, "##dt"
    float lo, hi;        // the slider's range
    float def;           // the value while the track's settings hold none
    const char* format;  // the slider's text, "Time %.2fs"
};

// An effect's row in the plug-in list (LocalPlugin, with kind effect and fx its id).
struct FxInfo {
    const char* id;  // "local.delay"
    const char* name;
    const char* vendor;
    const char* tag;  // three letters, shown in the rack's rows
};

// A memory of an effect: cells walked by an index that wraps at the end.
struct FxLine {
    std::vector<float> cells;
    size_t pos = 0;
};

// A filter whose every sample depends on the one before, as a step on its
// state held in locals: Kernel(state, params, rate), k(x) per sample, k.store(state).
// The pair form runs two of them side by side so that the processor overlaps
// the two chains of dependent operations.
template <class Kernel, class State, class Params>
void fxKernelBlock(State& s, const Params& p, int rate, float* x, size_t n) {
    Kernel k(s, p, rate);
    for (size_t i = 0; i < n; ++i) k(x[i]);
    k.store(s);
}

template <class Kernel, class State, class Params>
void fxKernelPair(State& sa, const Params& fa, int ra, float* xa, State& sb, const Params& fb, int rb, float* xb,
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
