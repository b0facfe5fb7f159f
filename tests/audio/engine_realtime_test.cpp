// The audio callback allocates nothing once the tracks' buses exist: counted
// with a replaced global operator new around mix.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/engine.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms must come from malloc too: the replaced deletes free
// whatever any form of new returned (the library's temporary buffers use them).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qd {
namespace {

TEST(EngineRealtime, MixAllocatesNothingOnceBusesExist) {
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.masterGain.store(0.2f);
    Sample s;
    s.rate = 44100;
    for (int i = 0; i < 30000; ++i) s.data.push_back(0.3f * std::sin(i * 0.05f));
    TrackFX full;
    full.chain = {kFxReverb, kFxDelay, kFxBass, kFxLofi, kFxDistortion, kFxSpeaker, kFxChorus};
    std::map<int, TrackFX> fxs;
    for (int t = 1; t <= 8; ++t) fxs[t] = full;
    engine.setTrackFxs(fxs);
    engine.setTrackGains({{1, 0.8f}, {2, 0.5f}});
    for (int t = 1; t <= 8; ++t) {
        engine.startClipSection(s, 0.0, 0.5, 1.0, 1.0f, 0.05f, 0.05f, 0.5, 0.0, t, t % 2 == 0, t % 3);
        engine.playSynthNote(t, "Class", t % 8, 48 + t, 0.8f, 0.2f, 0.0f, SynthParams{0.5f, 0.3f, 0.1f, 0.1f});
    }
    SoundFont bank;
    bank.samples.assign(20000, 0.1f);
    SfRegion r;
    r.end = 20000;
    r.loopStart = 100;
    r.loopEnd = 19000;
    r.loopMode = 1;
    bank.regions.push_back(r);
    engine.playSf2Note(3, bank, 0, 64, 0.9f, 0.3f, 0.0f);

    std::vector<float> out(2 * 2048);
    engine.mix(out.data(), 64);  // warm-up block

    gAllocations.store(0);
    gCounting.store(true);
    // Enough blocks for every voice to end and be removed, and for effect tails.
    for (int b = 0; b < 20; ++b) engine.mix(out.data(), 2048);
    gCounting.store(false);
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_TRUE(engine.voices.empty());
    EXPECT_TRUE(engine.midiVoices.empty());
}

}  // namespace
}  // namespace qd
