// The audio callback allocates nothing once the tracks' buses exist, and no
// command allocates while it holds the engine lock: counted with a replaced
// global operator new, around mix and inside every locked section. The song's
// playback (the sequencer) allocates nothing in the callback either, even while
// it takes over new plans, jumps at the loop end and seeks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/engine.h"
#include "support/busy_project.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
// Set by the engine's lock hook on the thread that holds the lock.
thread_local bool tLocked = false;
std::atomic<long> gLockedAllocations{0};
std::atomic<long> gLockedSections{0};

void countAllocation() {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (tLocked) gLockedAllocations.fetch_add(1, std::memory_order_relaxed);
}

void lockProbe(bool held) {
    tLocked = held;
    if (held) gLockedSections.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t n) {
    countAllocation();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms must come from malloc too: the replaced deletes free
// whatever any form of new returned (the library's temporary buffers use them).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    countAllocation();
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

TEST(EngineRealtime, NoCommandAllocatesWhileHoldingTheLock) {
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.masterGain.store(0.2f);
    engine.lockHook = lockProbe;
    gLockedAllocations.store(0);
    gLockedSections.store(0);

    // The probe sees an allocation made under the lock.
    {
        AudioEngine::Lock lock(engine);
        int* volatile p = new int(3);
        delete p;
    }
    EXPECT_EQ(gLockedAllocations.exchange(0), 1);

    Sample s;
    s.rate = 44100;
    for (int i = 0; i < 30000; ++i) s.data.push_back(0.3f * std::sin(i * 0.05f));
    SoundFont bank;
    bank.samples.assign(20000, 0.1f);
    SfRegion r;
    r.end = 20000;
    bank.regions.push_back(r);

    TrackFX full;
    full.chain = {kFxReverb, kFxDelay, kFxBass, kFxLofi, kFxDistortion, kFxSpeaker, kFxChorus};
    std::map<int, TrackFX> fxs;
    for (int t = 1; t <= 8; ++t) fxs[t] = full;
    engine.setTrackFxs(fxs);  // eight new buses
    std::map<int, float> gains;
    for (int t = 1; t <= 64; ++t) gains[t] = 0.5f + 0.01f * t;
    engine.setTrackGains(gains);
    for (int t = 1; t <= 8; ++t) engine.startClipSection(s, 0.0, 0.5, 1.0, 1.0f, 0.05f, 0.05f, 0.5, 0.0, t, false, 1);
    engine.startClipSection(s, 0.0, 0.5, 1.0, 1.0f, 0, 0, 0.5, 0.0, 20, true, 0);  // a track without a bus yet
    for (int n = 0; n < 60; ++n)  // past the 48-note limit, on known and new tracks
        engine.playSynthNote(n % 3 == 0 ? 30 : 1 + n % 8, "Studio", n % 6, 40 + n, 0.7f, 0.5f, 0.0f, SynthParams{});
    engine.playSf2Note(31, bank, 0, 64, 0.9f, 0.3f, 0.0f);
    engine.setTrackSynthParams({{1, SynthParams{0.2f, 0.2f, 0.1f, 0.1f}}});
    std::vector<float> out(2 * 2048);
    engine.mix(out.data(), 512);

    // Settings that lengthen the delay and chorus memories, a chain emptied, and
    // tracks dropped while their voices still play; the delay keeps its cells.
    engine.buses[1].unit<DelayFx>().line.cells[12] = 0.375f;
    std::map<int, TrackFX> changed;
    for (int t = 1; t <= 4; ++t) {
        changed[t] = full;
        changed[t].set("delay.time", 1.2f);
        changed[t].set("chorus.depth", 0.015f);
    }
    changed[4].chain.clear();
    engine.setTrackFxs(changed);
    EXPECT_EQ(engine.buses.size(), 4u);
    EXPECT_EQ(engine.buses[1].unit<DelayFx>().line.cells.size(), fxDelayLength(1.2f, kEngineRate));
    EXPECT_EQ(engine.buses[1].unit<DelayFx>().line.cells[12], 0.375f);
    EXPECT_EQ(engine.buses[2].unit<ChorusFx>().line.cells.size(), fxChorusLength(0.015f, kEngineRate));
    engine.setSf2(&bank, "A bank name too long to be kept inside the string");
    engine.mix(out.data(), 2048);

    // A full voice list drops its oldest voice for each new one.
    engine.stopAll();
    for (int i = 0; i < kMaxClipVoices + 40; ++i) engine.startOneShot(s, 1.0, float(i));
    ASSERT_EQ(engine.voices.size(), size_t(kMaxClipVoices));
    EXPECT_EQ(engine.voices.front().gain, 40.0f);
    EXPECT_EQ(engine.voices.back().gain, float(kMaxClipVoices + 39));
    engine.mix(out.data(), 256);
    engine.stopAll();

    engine.lockHook = nullptr;
    EXPECT_EQ(gLockedAllocations.load(), 0);
    EXPECT_GT(gLockedSections.load(), 100);
}

TEST(EngineRealtime, SongPlaybackAllocatesNothingInTheCallback) {
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.seq.threaded.store(true);  // plans are taken over in mix, where they are counted
    Project p = qdtest::busyProject();
    p.loopEnabled = true;
    p.loopStart = 0.5f;
    p.loopEnd = 2.5f;
    engine.seq.publish(p, nullptr);
    engine.seq.play(0);
    std::vector<float> out(2 * 2048);
    long counted = 0;
    auto blocks = [&](int n, uint32_t frames) {
        gAllocations.store(0);
        gCounting.store(true);
        for (int b = 0; b < n; ++b) engine.mix(out.data(), frames);
        gCounting.store(false);
        counted += gAllocations.load();
    };
    blocks(40, 256);  // past the loop end and back
    for (int k = 0; k < 6; ++k) {
        // Edits that lengthen the effect memories, add clips and notes, and mute a track.
        p.tracks[size_t(k) % p.tracks.size()].fx.set("delay.time", 0.4f + 0.2f * float(k));
        p.tracks[size_t(k) % p.tracks.size()].fx.set("chorus.depth", 0.005f + 0.002f * float(k));
        Clip c = p.clips[0];
        c.start = 0.2f * float(k);
        p.addClip(c);
        p.addMidiNote(p.tracks.back().id, MidiNote{0, 60 + k, 0.1f * float(k), 0.4f, 0.8f});
        p.tracks[1].mute = k % 2 == 1;
        engine.seq.publish(p, nullptr);
        blocks(8, 512);
        if (k == 3) engine.seq.seek(44100);
    }
    blocks(200, 2048);  // runs to the loop end many times
    EXPECT_EQ(counted, 0);
    // The last edits were taken over: the first track's delay memory grew for 1.4 s.
    const TrackPlay& first = *engine.seq.shadows.at(p.tracks[0].id).play;
    EXPECT_EQ(first.bus.paramsOf<DelayFx>().time, 1.4f);
    EXPECT_GE(first.bus.unit<DelayFx>().line.cells.size(), fxDelayLength(1.4f, kEngineRate));
    EXPECT_TRUE(engine.seq.isPlaying());
    EXPECT_TRUE(engine.seq.settled());
}

TEST(EngineRealtime, SongLanesAllocateNothingInTheCallback) {
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.seq.threaded.store(true);
    Project p = qdtest::busyProject();
    qdtest::addEveryLane(p, 4.0f);
    engine.seq.publish(p, nullptr);
    engine.seq.play(0);
    std::vector<float> out(2 * 2048);
    long counted = 0;
    auto blocks = [&](int n, uint32_t frames) {
        gAllocations.store(0);
        gCounting.store(true);
        for (int b = 0; b < n; ++b) engine.mix(out.data(), frames);
        gCounting.store(false);
        counted += gAllocations.load();
    };
    blocks(30, 1000);
    for (int k = 0; k < 4; ++k) {
        // Lanes edited while playing: longer delay times, new points, a new lane.
        for (Track& t : p.tracks)
            for (ParamLane& l : t.lanes) l.points.push_back(LanePoint{3.0f + 0.1f * float(k), 0.5f, kCurveHold});
        p.tracks[size_t(k)].lanes.push_back(ParamLane{"delay.time", {{0.5f, 0.9f + 0.1f * float(k), kCurveLinear}}});
        engine.seq.publish(p, nullptr);
        blocks(8, 512);
    }
    blocks(100, 2048);
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(engine.seq.settled());
}

}  // namespace
}  // namespace qd
