// The registry: every effect of the track chain, one line each. Adding an
// effect is its own file (see fx_unit.h) and one line here; the bus, the chain,
// the plug-in list, the FX rack's sliders, the project file's parameters and the
// render's tail follow from it.
#pragma once
#include <array>
#include <bit>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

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
    using ParamSets = std::tuple<typename Units::Params...>;
    static constexpr int kCount = int(sizeof...(Units));
    static constexpr int kLineCount = (fxLinesOf<Units>() + ...);
    static constexpr size_t kParamCount = (std::size(Units::kParams) + ...);
};

using FxRegistry = FxUnitList<
    ReverbFx,
    DelayFx,
    BassAmpFx,
    LofiFx,
    DistortionFx,
    SpeakerFx,
    ChorusFx>;

inline constexpr int kFxCount = FxRegistry::kCount;

struct FxBus;

// One registry row, as the bus and the panels see it.
struct FxUnit {
    int id;
    LocalPlugin plugin;               // its row in the plug-in list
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

// The value of parameter p in `fx`: the stored one, or p's default.
float fxParamValue(const TrackFX& fx, const FxParam& p);

// Effect U's parameters in `fx`, the defaults where it holds none. Looks the
// keys up: for setting a bus up, not for the audio callback.
template <class U>
typename U::Params fxParamsOf(const TrackFX& fx) {
    constexpr size_t n = std::size(U::kParams);
    static_assert(std::is_trivially_copyable_v<typename U::Params> && sizeof(typename U::Params) == n * sizeof(float),
                  "Params holds one float per entry of kParams, in its order");
    std::array<float, n> v;
    for (size_t k = 0; k < n; ++k) v[k] = fxParamValue(fx, U::kParams[k]);
    return std::bit_cast<typename U::Params>(v);
}

// Effect U's defaults.
template <class U>
constexpr typename U::Params fxDefaultsOf() {
    std::array<float, std::size(U::kParams)> v{};
    for (size_t k = 0; k < v.size(); ++k) v[k] = U::kParams[k].def;
    return std::bit_cast<typename U::Params>(v);
}
template <class... Units>
constexpr std::tuple<typename Units::Params...> fxDefaultParams(FxUnitList<Units...>) {
    return {fxDefaultsOf<Units>()...};
}

// Every effect's parameters in `fx`, in registry order.
template <class... Units>
void fxResolveParams(const TrackFX& fx, std::tuple<typename Units::Params...>& out, FxUnitList<Units...>) {
    ((std::get<typename Units::Params>(out) = fxParamsOf<Units>(fx)), ...);
}
inline void fxResolveParams(const TrackFX& fx, FxRegistry::ParamSets& out) { fxResolveParams(fx, out, FxRegistry{}); }

// Effect U's row without the bus functions: what the plug-in list, the rack,
// the project's parameters and the render's tail need.
template <class U>
constexpr FxUnit fxDescribe() {
    FxUnit u{};
    u.id = U::kId;
    u.plugin = LocalPlugin{U::kInfo.id, U::kInfo.name, U::kInfo.vendor, U::kInfo.tag, kPluginEffect, U::kId};
    u.params = std::span<const FxParam>(U::kParams);
    if constexpr (requires { U::kNote; }) u.note = U::kNote;
    u.beforeChain = requires { U::kBeforeChain; };
    u.stateful = !std::is_empty_v<typename U::State>;
    if constexpr (requires { &U::tailSeconds; })
        u.tailSeconds = [](const TrackFX& fx) { return U::tailSeconds(fxParamsOf<U>(fx)); };
    return u;
}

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

// The value of the registered parameter `key` in `fx`: the stored one or its
// default; a key that no effect declares gives its stored value or 0.
float fxParamValue(const TrackFX& fx, std::string_view key);

// True when the chain plays its channels differently (an effect in it with a
// width above 0, not bypassed): its track then renders in stereo.
bool fxChainIsWide(const TrackFX& fx);
// Stores width 0 for every effect in the chain with a width it does not hold:
// what a file of the mono engine's time holds, so that it sounds as it did.
void fxStoreNarrowWidths(TrackFX& fx);

// `fx` with every parameter of `units` that it does not hold set to its
// default: the same sound, with every value spelled out.
TrackFX fxWithDefaults(const TrackFX& fx, std::span<const FxUnit> units = fxUnits());

// The plug-in list: the built-in instruments, then the effects of `units`.
std::vector<LocalPlugin> fxPluginList(std::span<const FxUnit> units);
// The plug-in list of the registered effects, built once.
std::span<const LocalPlugin> localPlugins();

}  // namespace qd
