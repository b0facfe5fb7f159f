// Track effect chain: one FxBus per track holds the chain's settings and the
// running memories of its effects, and processes the track's mono sum frame by frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/project.h"

namespace qd {

// Memories of a bus lengthened for new settings: built away from the engine
// lock, then taken in by FxBus::adopt while it is held. Slots: delay, four
// combs, two all-passes, chorus; an empty slot needs no growth.
struct FxBusGrowth {
    std::vector<float> lines[8];
};

struct FxBus {
    TrackFX fx;  // the settings this bus runs with

    // Processing state; every memory starts at zero.
    int sampleRate = 44100;
    std::vector<float> delayLine;
    size_t delayPos = 0;
    std::vector<float> combs[4];
    size_t combPos[4] = {0, 0, 0, 0};
    std::vector<float> allpass[2];
    size_t allpassPos[2] = {0, 0};
    float bassLp = 0;
    float holdValue = 0;
    uint64_t holdCount = 0;
    uint64_t holdLen = 8;
    std::vector<float> chorusLine;
    size_t chorusPos = 0;
    float chorusPhase = 0;
    float speakerLow = 0;
    float speakerHigh = 0;
    // Speaker filter coefficients cached for speakerRate (0 = not computed).
    double speakerA = 0, speakerB = 0;
    int speakerRate = 0;
    // What the last ensure sized the lines for, so that the per-frame call
    // only checks the indices while nothing changed.
    int ensuredRate = 0;
    float ensuredDelayTime = -1, ensuredChorusDepth = -1;

    // Copies the settings (chain, thirteen parameters, bypass), then ensure(rate).
    void setFx(const TrackFX& fx, int rate);
    // Copies the settings and lengthens the memories for them at the current
    // `sampleRate` (what the next ensure would do), so that the mixer's
    // per-frame ensure finds nothing to allocate.
    void copySettings(const TrackFX& fx);
    // True when chain, the thirteen parameters and bypass all equal fx's.
    bool sameSettings(const TrackFX& fx) const;
    // The settings as a TrackFX.
    TrackFX settings() const;
    // Records the rate and lengthens every memory to its length for the current
    // settings (never shortens; kept cells keep their values); indices past the
    // end go to 0. Allocates only when a length grows, so a bus that setFx has
    // prepared costs no allocation in the per-frame call.
    void ensure(int rate);
    // Runs the chain over one sample in place; nothing when bypassed.
    // Allocation-free and lock-free.
    void processFrame(float& x);
    void updateSpeakerCoefficients();

    // The memory in growth slot i (0 delay, 1-4 combs, 5-6 all-passes, 7 chorus).
    std::vector<float>& line(int i);
    const std::vector<float>& line(int i) const;
    // Zeroed memories of the lengths `settings` needs at `rate` where they are
    // longer than this bus's (allocates; reads only the lengths).
    FxBusGrowth growthFor(const TrackFX& settings, int rate) const;
    // Copies the kept cells into the grown memories and swaps them in; the
    // old memories end up in `growth`. Allocation-free.
    void adopt(FxBusGrowth& growth);
};

// Memory lengths at a rate, for the current settings.
size_t fxDelayLength(float delayTime, int rate);
size_t fxChorusLength(float chorusDepth, int rate);
size_t fxCombLength(int i, int rate);     // i 0..3
size_t fxAllpassLength(int i, int rate);  // i 0..1

}  // namespace qd
