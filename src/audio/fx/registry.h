// The registry: every effect of the track chain, one line each. Adding an
// effect is its own file (see fx_unit.h) and one line here; the bus, the chain,
// the FX rack's sliders and the project file's parameter list follow from it.
#pragma once
#include <array>
#include <span>
#include <tuple>

#include "audio/fx/bass_amp.h"
#include "audio/fx/chorus.h"
#include "audio/fx/delay.h"
#include "audio/fx/distortion.h"
#include "audio/fx/lofi.h"
#include "audio/fx/reverb.h"
#include "audio/fx/speaker.h"

namespace qd {

template <class U>
constexpr int fxLinesOf() {
    if constexpr (requires { U::kLines; }) return U::kLines;
    else return 0;
}

template <class... Units>
struct FxUnitList {
    using States = std::tuple<typename Units::State...>;
    static constexpr int kCount = int(sizeof...(Units));
    static constexpr int kLineCount = (fxLinesOf<Units>() + ...);
};

using FxRegistry = FxUnitList<
    ReverbFx,
    DelayFx,
    BassAmpFx,
    LofiFx,
    DistortionFx,
    SpeakerFx,
    ChorusFx>;

struct FxBus;

// One registry row, as the bus and the panels see it.
struct FxUnit {
    int id;
    std::span<const FxParam> params;  // in the rack's order
    const char* note;                 // a line the rack shows under the sliders, or null
    bool beforeChain;                 // acts before the chain (see fx_unit.h)
    bool stateful;                    // keeps a memory from sample to sample
    void (*process)(FxBus& bus, float* x, size_t n);
    void (*processOne)(FxBus& bus, float& x);  // process on one sample
    void (*processPair)(FxBus& a, float* xa, FxBus& b, float* xb, size_t n);
    void (*idle)(FxBus& bus, const float* x, size_t n);  // null: nothing while not in the chain
    double (*tailSeconds)(const TrackFX& fx);  // null: none
};

// Every effect, in registry order.
extern const std::array<FxUnit, FxRegistry::kCount> kFxUnits;
inline std::span<const FxUnit> fxUnits() { return kFxUnits; }
// The effect with this id, or null.
const FxUnit* fxUnitById(int id);
// The effect the chain plays for this id: an id that no effect has plays the
// reverb. Inline for the per-sample chain, whose ids are mostly their rows.
inline const FxUnit& fxUnitFor(int id) {
    if (unsigned(id) < kFxUnits.size() && kFxUnits[size_t(id)].id == id) return kFxUnits[size_t(id)];
    const FxUnit* u = fxUnitById(id);
    return u ? *u : *fxUnitById(kFxReverb);
}

}  // namespace qd
