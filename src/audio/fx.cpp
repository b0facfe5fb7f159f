#include "audio/fx.h"

#include <algorithm>
#include <cstring>

namespace qd {

namespace {

template <class S>
void markRightOf(S& s) {
    if constexpr (requires { s.right; }) s.right = true;
}

template <class... Units>
void markAutomatedOf(FxBus& bus, const std::vector<int>& slots, FxUnitList<Units...>) {
    const auto* base = reinterpret_cast<const char*>(&bus.params);
    auto mark = [&]<class U>(U*) {
        auto& s = bus.template unit<U>();
        if constexpr (requires { s.automated; }) {
            const auto* at = reinterpret_cast<const char*>(&std::get<typename U::Params>(bus.params));
            const int first = int((at - base) / ptrdiff_t(sizeof(float)));
            const int end = first + int(std::size(U::kParams));
            bool on = false;
            for (int k : slots) on = on || (k >= first && k < end);
            s.automated = on;
        }
    };
    (mark(static_cast<Units*>(nullptr)), ...);
}

}  // namespace

void FxBus::copySettings(const TrackFX& settings) {
    fx = settings;
    fxResolveParams(fx, params);
    // Lines that the new settings lengthen grow here, on the caller's thread,
    // rather than in the mixer's per-frame ensure.
    ensure(sampleRate);
}

TrackFX FxBus::settings() const { return fx; }

void FxBus::markRight() {
    std::apply([](auto&... s) { ((markRightOf(s)), ...); }, units);
}

void FxBus::markAutomated(const std::vector<int>& slots) { markAutomatedOf(*this, slots, FxRegistry{}); }

bool FxBus::sameSettings(const TrackFX& settings) const { return fx == settings; }

void FxBus::setFx(const TrackFX& settings, int rate) {
    copySettings(settings);
    if (rate != sampleRate) ensure(rate);
}

namespace {

// Calls f(slot, line, length) for every line of every registered effect, slot
// counting from 0 in registry order; length(params, rate) is the line's length
// for those parameters. Unrolled at compile time: the per-frame ensure walks it.
template <class F, class... Units>
void eachLine(FxBus& bus, F&& f, FxUnitList<Units...>) {
    int slot = 0;
    auto unitLines = [&]<class U>(U*) {
        if constexpr (fxLinesOf<U>() > 0)
            for (int k = 0; k < U::kLines; ++k)
                f(slot++, U::line(bus.template unit<U>(), k),
                  [k](const FxRegistry::ParamSets& ps, int rate) {
                      return U::lineLength(std::get<typename U::Params>(ps), rate, k);
                  });
    };
    (unitLines(static_cast<Units*>(nullptr)), ...);
}

template <class F>
void eachLine(FxBus& bus, F&& f) {
    eachLine(bus, f, FxRegistry{});
}

// Every effect's parameters equal, bit for bit (a value that compares equal
// with other bits only costs the lines a look at their lengths).
bool sameParams(const FxRegistry::ParamSets& a, const FxRegistry::ParamSets& b) {
    static_assert(sizeof(FxRegistry::ParamSets) == FxRegistry::kParamCount * sizeof(float),
                  "the parameters are floats without padding");
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

FxLine& FxBus::line(int i) {
    FxLine* found = nullptr;
    eachLine(*this, [&](int slot, FxLine& l, auto) {
        if (slot == i) found = &l;
    });
    return *found;
}

const FxLine& FxBus::line(int i) const { return const_cast<FxBus*>(this)->line(i); }

FxBusGrowth FxBus::growthFor(const TrackFX& settings, int rate) const {
    FxBusGrowth g;
    fxResolveParams(settings, g.params);
    g.hasParams = true;
    if (rate < 1) return g;
    eachLine(const_cast<FxBus&>(*this), [&](int slot, const FxLine& l, auto length) {
        const size_t need = length(g.params, rate);
        if (need > l.cells.size()) g.lines[slot].assign(need, 0.0f);
    });
    return g;
}

void FxBus::adopt(FxBusGrowth& g) {
    if (g.hasParams) params = g.params;
    eachLine(*this, [&](int slot, FxLine& l, auto) {
        std::vector<float>& grown = g.lines[slot];
        if (grown.size() <= l.cells.size()) return;
        std::copy(l.cells.begin(), l.cells.end(), grown.begin());
        l.cells.swap(grown);
    });
}

FxBusGrowth fxGrowthBeyond(size_t (&have)[kFxLineCount], const TrackFX& settings, int rate) {
    FxBusGrowth g;
    fxResolveParams(settings, g.params);
    g.hasParams = true;
    if (rate < 1) return g;
    FxBus shape;  // only for the walk over the slots: its lines stay empty
    eachLine(shape, [&](int slot, FxLine&, auto length) {
        const size_t need = length(g.params, rate);
        if (need > have[slot]) {
            g.lines[slot].assign(need, 0.0f);
            have[slot] = need;
        }
    });
    return g;
}

void fxLineLengths(const FxBus& bus, size_t (&out)[kFxLineCount]) {
    eachLine(const_cast<FxBus&>(bus), [&](int slot, FxLine& l, auto) { out[slot] = l.cells.size(); });
}

void FxBus::ensure(int rate) {
    sampleRate = rate;
    if (rate < 1) return;
    if (rate == ensuredRate && sameParams(params, ensuredParams)) {
        // Lengths already reached (lines never shrink): only wrap the indices.
        eachLine(*this, [](int, FxLine& l, auto) {
            if (l.pos >= l.cells.size()) l.pos = 0;
        });
        return;
    }
    eachLine(*this, [&](int, FxLine& l, auto length) {
        const size_t n = length(params, rate);
        if (l.cells.size() < n) l.cells.resize(n, 0.0f);
        if (l.pos >= l.cells.size()) l.pos = 0;
    });
    ensuredRate = rate;
    ensuredParams = params;
}

namespace {

bool contains(const std::vector<int>& chain, int id) { return std::find(chain.begin(), chain.end(), id) != chain.end(); }

// True when the chain names one effect's memory twice (an id that no effect has
// uses the reverb's): the two uses then interleave sample by sample.
bool sharesMemory(const std::vector<int>& chain) {
    bool seen[FxRegistry::kCount] = {};
    for (int id : chain) {
        const FxUnit& u = fxUnitFor(id);
        if (!u.stateful || u.beforeChain) continue;  // before-chain effects run once, wherever named
        const size_t slot = size_t(&u - fxUnits().data());
        if (seen[slot]) return true;
        seen[slot] = true;
    }
    return false;
}

// The chain over n samples: the before-chain effects, then the chain in order,
// each over the whole block.
void runChain(FxBus& bus, float* x, size_t n) {
    const std::vector<int>& chain = bus.fx.chain;
    for (const FxUnit& u : fxUnits()) {
        if (!u.beforeChain) continue;
        if (contains(chain, u.id)) u.process(bus, x, n);
        else if (u.idle) u.idle(bus, x, n);
    }
    for (int id : chain) {
        const FxUnit& u = fxUnitFor(id);
        if (!u.beforeChain) u.process(bus, x, n);
    }
}

}  // namespace

// The chain over one sample: runChain with n = 1, through each effect's
// processOne (its process specialised for one sample).
void FxBus::processFrame(float& x) {
    if (fx.bypass) return;
    const std::vector<int>& chain = fx.chain;
    for (const FxUnit& u : fxUnits()) {
        if (!u.beforeChain) continue;
        if (contains(chain, u.id)) u.processOne(*this, x);
        else if (u.idle) u.idle(*this, &x, 1);
    }
    for (int id : chain) {
        const FxUnit& u = fxUnitFor(id);
        if (!u.beforeChain) u.processOne(*this, x);
    }
}

namespace {

template <class... Units>
int paramSlotOf(std::string_view key, const FxParam** param, FxUnitList<Units...>) {
    static const FxRegistry::ParamSets shape{};
    const auto* base = reinterpret_cast<const char*>(&shape);
    int found = -1;
    auto look = [&]<class U>(U*) {
        for (size_t k = 0; k < std::size(U::kParams) && found < 0; ++k) {
            if (key != U::kParams[k].key) continue;
            const auto* at = reinterpret_cast<const char*>(&std::get<typename U::Params>(shape));
            found = int((at - base) / ptrdiff_t(sizeof(float))) + int(k);
            if (param) *param = &U::kParams[k];
        }
    };
    (look(static_cast<Units*>(nullptr)), ...);
    return found;
}

}  // namespace

int fxParamSlot(std::string_view key, const FxParam** param) { return paramSlotOf(key, param, FxRegistry{}); }

void fxSetParamAt(FxBus& bus, int slot, float value) {
    if (slot < 0 || size_t(slot) >= FxRegistry::kParamCount) return;
    std::memcpy(reinterpret_cast<char*>(&bus.params) + size_t(slot) * sizeof(float), &value, sizeof value);
}

void fxProcessBlock(FxBus& bus, float* x, size_t n) {
    if (bus.fx.bypass || n == 0) return;
    if (sharesMemory(bus.fx.chain)) {
        for (size_t i = 0; i < n; ++i) bus.processFrame(x[i]);
        return;
    }
    runChain(bus, x, n);
}

void fxProcessBlockPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n) {
    if (n == 0) return;
    const std::vector<int>& chain = a.fx.chain;
    if (a.fx.bypass || b.fx.bypass || chain != b.fx.chain || sharesMemory(chain)) {
        fxProcessBlock(a, xa, n);
        fxProcessBlock(b, xb, n);
        return;
    }
    for (const FxUnit& u : fxUnits()) {
        if (!u.beforeChain) continue;
        if (contains(chain, u.id)) {
            u.processPair(a, xa, b, xb, n);
        } else if (u.idle) {
            u.idle(a, xa, n);
            u.idle(b, xb, n);
        }
    }
    for (int id : chain) {
        const FxUnit& u = fxUnitFor(id);
        if (!u.beforeChain) u.processPair(a, xa, b, xb, n);
    }
}

}  // namespace qd
