#include "audio/fx/registry.h"

#include <array>
#include <type_traits>

#include "audio/fx.h"

namespace qd {

namespace {

// The row of effect U: its functions reach its state inside the bus.
template <class U>
struct Row {
    static typename U::State& state(FxBus& b) { return b.unit<U>(); }

    static void process(FxBus& b, float* x, size_t n) { U::process(state(b), b.fx, b.sampleRate, x, n); }
    static void processOne(FxBus& b, float& x) { U::processOne(state(b), b.fx, b.sampleRate, x); }
    static void processPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n) {
        if constexpr (requires { &U::processPair; }) {
            U::processPair(state(a), a.fx, a.sampleRate, xa, state(b), b.fx, b.sampleRate, xb, n);
        } else {
            process(a, xa, n);
            process(b, xb, n);
        }
    }
    static void idle(FxBus& b, const float* x, size_t n) { U::idle(state(b), x, n); }

    static constexpr FxUnit make() {
        constexpr bool before = requires { U::kBeforeChain; };
        FxUnit u{};
        u.id = U::kId;
        u.params = std::span<const FxParam>(U::kParams);
        if constexpr (requires { U::kNote; }) u.note = U::kNote;
        u.beforeChain = before;
        u.stateful = !std::is_empty_v<typename U::State>;
        u.process = &process;
        u.processOne = &processOne;
        u.processPair = &processPair;
        if constexpr (requires { &U::idle; }) u.idle = &idle;
        if constexpr (requires { &U::tailSeconds; }) u.tailSeconds = &U::tailSeconds;
        return u;
    }
};

template <class... Units>
constexpr std::array<FxUnit, sizeof...(Units)> makeTable(FxUnitList<Units...>) {
    return {Row<Units>::make()...};
}

}  // namespace

constinit const std::array<FxUnit, FxRegistry::kCount> kFxUnits = makeTable(FxRegistry{});

const FxUnit* fxUnitById(int id) {
    for (const FxUnit& u : kFxUnits)
        if (u.id == id) return &u;
    return nullptr;
}

}  // namespace qd
