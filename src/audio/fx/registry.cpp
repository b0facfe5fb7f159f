#include "audio/fx/registry.h"

#include <array>

#include "audio/fx.h"

namespace qd {

namespace {

// The row of effect U: its functions reach its state and parameters inside the bus.
template <class U>
struct Row {
    static typename U::State& state(FxBus& b) { return b.unit<U>(); }
    static const typename U::Params& params(const FxBus& b) { return b.paramsOf<U>(); }

    static void process(FxBus& b, float* x, size_t n) { U::process(state(b), params(b), b.sampleRate, x, n); }
    static void processOne(FxBus& b, float& x) { U::processOne(state(b), params(b), b.sampleRate, x); }
    static void processPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n) {
        if constexpr (requires { &U::processPair; }) {
            U::processPair(state(a), params(a), a.sampleRate, xa, state(b), params(b), b.sampleRate, xb, n);
        } else {
            process(a, xa, n);
            process(b, xb, n);
        }
    }
    static void idle(FxBus& b, const float* x, size_t n) { U::idle(state(b), x, n); }

    static constexpr FxUnit make() {
        FxUnit u = fxDescribe<U>();
        u.process = &process;
        u.processOne = &processOne;
        u.processPair = &processPair;
        if constexpr (requires { &U::idle; }) u.idle = &idle;
        return u;
    }
};

template <class... Units>
constexpr std::array<FxUnit, sizeof...(Units)> makeTable(FxUnitList<Units...>) {
    return {Row<Units>::make()...};
}

constexpr bool sameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Ids and parameter keys are what stored files name effects and values by: each once.
constexpr bool eachOnce(const std::array<FxUnit, FxRegistry::kCount>& t) {
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t j = 0; j < t.size(); ++j) {
            if (i != j && t[i].id == t[j].id) return false;
            for (size_t a = 0; a < t[i].params.size(); ++a)
                for (size_t b = 0; b < t[j].params.size(); ++b)
                    if ((i != j || a != b) && sameText(t[i].params[a].key, t[j].params[b].key)) return false;
        }
    return true;
}
static_assert(eachOnce(makeTable(FxRegistry{})), "two effects share an id, or two parameters a key");

}  // namespace

constinit const std::array<FxUnit, FxRegistry::kCount> kFxUnits = makeTable(FxRegistry{});

const FxUnit* fxUnitById(int id) {
    for (const FxUnit& u : kFxUnits)
        if (u.id == id) return &u;
    return nullptr;
}

float fxParamValue(const TrackFX& fx, const FxParam& p) {
    const float* v = fx.find(p.key);
    return v ? *v : p.def;
}

float fxParamValue(const TrackFX& fx, std::string_view key) {
    for (const FxUnit& u : kFxUnits)
        for (const FxParam& p : u.params)
            if (key == p.key) return fxParamValue(fx, p);
    const float* v = fx.find(key);
    return v ? *v : 0.0f;
}

namespace {

bool isWidth(std::string_view key) {
    constexpr std::string_view kSuffix = ".width";
    return key.size() > kSuffix.size() && key.substr(key.size() - kSuffix.size()) == kSuffix;
}

}  // namespace

bool fxChainIsWide(const TrackFX& fx) {
    if (fx.bypass) return false;
    for (int id : fx.chain)
        for (const FxParam& p : fxUnitFor(id).params)
            if (isWidth(p.key) && fxParamValue(fx, p) > 0) return true;
    return false;
}

void fxStoreNarrowWidths(TrackFX& fx) {
    for (size_t i = 0; i < fx.chain.size(); ++i)
        for (const FxParam& p : fxUnitFor(fx.chain[i]).params)
            if (isWidth(p.key) && !fx.find(p.key)) fx.set(p.key, 0.0f);
}

TrackFX fxWithDefaults(const TrackFX& fx, std::span<const FxUnit> units) {
    TrackFX r = fx;
    for (const FxUnit& u : units)
        for (const FxParam& p : u.params)
            if (!r.find(p.key)) r.set(p.key, p.def);
    return r;
}

std::vector<LocalPlugin> fxPluginList(std::span<const FxUnit> units) {
    std::vector<LocalPlugin> rows(kInstrumentPlugins, kInstrumentPlugins + kInstrumentPluginCount);
    for (const FxUnit& u : units) rows.push_back(u.plugin);
    return rows;
}

std::span<const LocalPlugin> localPlugins() {
    static const std::vector<LocalPlugin> rows = fxPluginList(fxUnits());
    return rows;
}

}  // namespace qd
