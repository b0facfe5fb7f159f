// Track effect chain: one FxBus per track holds the chain's settings and the
// memories of every registered effect (fx/registry.h), and runs the chain over
// the track's mono sum, a block or a single sample at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/fx/registry.h"
#include "model/project.h"

namespace qd {

inline constexpr int kFxLineCount = FxRegistry::kLineCount;

// What a bus takes in for new settings: the memories they lengthen and their
// parameters looked up, built away from the engine lock, then taken in by
// FxBus::adopt while it is held. Slot i is FxBus::line(i); an empty slot needs
// no growth.
struct FxBusGrowth {
    std::vector<float> lines[kFxLineCount];
    FxRegistry::ParamSets params{};
    bool hasParams = false;
};

struct FxBus {
    TrackFX fx;  // the settings this bus runs with
    // fx's parameters for each effect, the defaults filled in: what the effects
    // read. Set with fx by setFx, copySettings or adopt, so that the audio
    // callback never looks a key up.
    FxRegistry::ParamSets params = fxDefaultParams(FxRegistry{});

    // Processing state; every memory starts at zero.
    int sampleRate = 44100;
    FxRegistry::States units;  // one State per registered effect
    // What the last ensure sized the lines for, so that the per-frame call
    // only checks the indices while nothing changed.
    int ensuredRate = 0;
    FxRegistry::ParamSets ensuredParams{};

    // The state of effect U (ReverbFx, DelayFx, ...).
    template <class U>
    typename U::State& unit() {
        return std::get<typename U::State>(units);
    }
    template <class U>
    const typename U::State& unit() const {
        return std::get<typename U::State>(units);
    }
    // The parameters of effect U.
    template <class U>
    const typename U::Params& paramsOf() const {
        return std::get<typename U::Params>(params);
    }

    // Copies the settings (chain, parameters, bypass), then ensure(rate).
    void setFx(const TrackFX& fx, int rate);
    // Copies the settings and lengthens the memories for them at the current
    // `sampleRate` (what the next ensure would do), so that the mixer's
    // per-frame ensure finds nothing to allocate.
    void copySettings(const TrackFX& fx);
    // True when chain, parameters and bypass all equal fx's.
    bool sameSettings(const TrackFX& fx) const;
    // The settings as a TrackFX.
    TrackFX settings() const;
    // Records the rate and lengthens every memory to its length for the current
    // settings (never shortens; kept cells keep their values); indices past the
    // end go to 0. Allocates only when a length grows, so a bus that setFx has
    // prepared costs no allocation in the per-frame call.
    void ensure(int rate);
    // Makes this the right channel's bus of a stereo track: the effects with a
    // width play their right-channel form.
    void markRight();
    // Tells each effect with a parameter among `slots` (fxParamSlot) that a lane
    // moves it, and the others that none does: an effect for which that matters
    // keeps an `automated` flag in its State. Allocation-free.
    void markAutomated(const std::vector<int>& slots);
    // Runs the chain over one sample in place, with the effects' block code
    // specialised for one sample; nothing when bypassed. Allocation-free and
    // lock-free.
    void processFrame(float& x);

    // Memory i of kFxLineCount, the registered effects' lines in registry order.
    FxLine& line(int i);
    const FxLine& line(int i) const;
    // Zeroed memories of the lengths `settings` needs at `rate` where they are
    // longer than this bus's, and the settings' parameters (allocates).
    FxBusGrowth growthFor(const TrackFX& settings, int rate) const;
    // Copies the kept cells into the grown memories and swaps them in (the
    // old memories end up in `growth`), and takes its parameters. Allocation-free.
    void adopt(FxBusGrowth& growth);
};

// Zeroed memories for the lines that `settings` needs longer than `have` says
// they are (line lengths by slot), and the settings' parameters; `have` is
// raised to match. For a caller that tracks a bus's lengths from another thread
// than the one running it.
FxBusGrowth fxGrowthBeyond(size_t (&have)[kFxLineCount], const TrackFX& settings, int rate);
// The line lengths of a bus (by slot).
void fxLineLengths(const FxBus& bus, size_t (&out)[kFxLineCount]);

// The float index in FxBus::params of the registered parameter `key` (its
// declaration in *param when asked for), or -1 when no effect declares it.
// Looks the key up: for making a plan, so that the callback sets a value by index.
int fxParamSlot(std::string_view key, const FxParam** param = nullptr);
// Sets the parameter at `slot` (fxParamSlot) of a bus. Allocation-free.
void fxSetParamAt(FxBus& bus, int slot, float value);

// Runs the bus's chain over n samples in place; nothing when bypassed.
// Allocation-free. Each effect runs over the whole block in turn; a chain that
// names one memory twice runs sample by sample, since its two uses interleave.
void fxProcessBlock(FxBus& bus, float* x, size_t n);

// fxProcessBlock on two buses at once, each with the same result as on its
// own; faster when both run the same chain, whose filters then run side by side.
void fxProcessBlockPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n);

}  // namespace qd
