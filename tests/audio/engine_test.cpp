// The real-time mixer, driven by calling mix directly on an engine marked as running.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio/engine.h"

namespace qd {
namespace {

Sample constantSample(float value, size_t n) {
    Sample s;
    s.rate = 44100;
    s.data.assign(n, value);
    return s;
}

struct EngineFixture : ::testing::Test {
    AudioEngine engine;
    std::vector<float> out;
    void SetUp() override {
        engine.runWithoutDevice();
        engine.masterGain.store(1.0f);
    }
    // Mixes n frames and returns the left channel.
    std::vector<float> mixLeft(uint32_t n) {
        out.assign(size_t(n) * 2, -9.0f);
        engine.mix(out.data(), n);
        std::vector<float> left(n);
        for (uint32_t i = 0; i < n; ++i) left[i] = out[2 * i];
        return left;
    }
};

using EngineMixer = EngineFixture;

TEST_F(EngineMixer, ChannelsMatchAndSumClipsToOneRaisingPeak) {
    Sample s = constantSample(1.0f, 1000);
    for (int i = 0; i < 3; ++i) engine.startOneShot(s, 1.0, 1.0f);
    out.assign(200, 0);
    engine.mix(out.data(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);
        EXPECT_EQ(out[2 * i], 1.0f);
    }
    EXPECT_EQ(engine.peak.exchange(0.0f), 1.0f);

    Sample neg = constantSample(-0.8f, 1000);
    engine.stopAll();
    engine.startOneShot(neg, 1.0, 1.0f);
    engine.startOneShot(neg, 1.0, 1.0f);
    std::vector<float> l = mixLeft(10);
    EXPECT_EQ(l[0], -1.0f);
    EXPECT_EQ(engine.peak.load(), 1.0f);
}

TEST_F(EngineMixer, FadeInCurvesAtHalfTheFade) {
    struct Case {
        int curve;
        float expected;
    } cases[] = {{0, 0.5f}, {1, 0.70710678f}, {2, 0.5f}, {7, 0.5f}};
    Sample s = constantSample(1.0f, 44100);
    for (const Case& c : cases) {
        engine.stopAll();
        engine.startClipSection(s, 0.0, 1.0, 1.0, 1.0f, 0.1f, 0.0f, 1.0, 0.0, -1, false, c.curve);
        std::vector<float> l = mixLeft(2206);
        EXPECT_NEAR(l[2205], c.expected, 1e-3) << "curve " << c.curve;
        EXPECT_NEAR(l[0], 0.0f, 1e-6);
    }
}

TEST_F(EngineMixer, FadeOutReachesHalfThenSilenceAfterSection) {
    Sample s = constantSample(1.0f, 2 * 44100);
    engine.startClipSection(s, 0.0, 2.0, 1.0, 1.0f, 0.0f, 0.2f, 1.0, 0.0, -1, false, 0);
    std::vector<float> l = mixLeft(50000);
    EXPECT_NEAR(l[39690], 0.5f, 1e-3);  // t = 0.9 s
    EXPECT_NEAR(l[30000], 1.0f, 1e-6);
    for (int i = 44101; i < 50000; ++i) ASSERT_EQ(l[i], 0.0f) << i;
}

TEST_F(EngineMixer, TimeOffsetAlignsFadesWithTheClipStart) {
    Sample s = constantSample(1.0f, 44100);
    // Joined 0.05 s into a clip with a 0.1 s linear fade-in: the first frame is already at half level.
    engine.startClipSection(s, 0.05, 1.0, 1.0, 1.0f, 0.1f, 0.0f, 1.0, 0.05, -1, false, 0);
    EXPECT_NEAR(mixLeft(1)[0], 0.5f, 1e-3);
}

TEST_F(EngineMixer, ReversedVoicePlaysBackwardsAndEndsAtItsStart) {
    Sample s;
    s.rate = 100;  // section bounds land exactly on samples 10 and 50
    for (int i = 0; i < 100; ++i) s.data.push_back(float(i) / 100.0f);
    engine.startClipSection(s, 0.1, 0.5, 1.0, 1.0f, 0, 0, 1.0, 0, -1, true, 0);
    ASSERT_EQ(engine.voices.size(), 1u);
    std::vector<float> l = mixLeft(60);
    EXPECT_NEAR(l[0], 0.49f, 1e-6);
    EXPECT_NEAR(l[1], 0.48f, 1e-6);
    EXPECT_NEAR(l[38], 0.11f, 1e-6);
    for (int i = 39; i < 60; ++i) EXPECT_EQ(l[i], 0.0f);
    EXPECT_TRUE(engine.voices.empty());
}

TEST_F(EngineMixer, RefusesEmptySectionsAndOneValueSamples) {
    Sample s = constantSample(0.5f, 1000);
    engine.startClipSection(s, 0.02, 0.01, 1.0, 1.0f, 0, 0, 1, 0, -1, false, 0);
    engine.startClipSection(s, 0.01, 0.01, 1.0, 1.0f, 0, 0, 1, 0, -1, false, 0);
    Sample one = constantSample(0.5f, 1);
    engine.startClipSection(one, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, -1, false, 0);
    engine.startOneShot(one, 1.0, 1.0f);
    EXPECT_TRUE(engine.voices.empty());
}

TEST_F(EngineMixer, FortyNinthNoteDropsTheOldest) {
    SynthParams p;
    for (int k = 0; k < 49; ++k) engine.playSynthNote(1, "Dazar", 0, 40 + k, 0.8f, 1.0f, 0.0f, p);
    ASSERT_EQ(engine.midiVoices.size(), 48u);
    EXPECT_EQ(engine.midiVoices.front().key, 41);
    EXPECT_EQ(engine.midiVoices.back().key, 88);
    engine.playSynthNote(1, "NoSuchBank", 0, 60, 0.8f, 1.0f, 0.0f, p);  // the oldest goes, nothing is added
    EXPECT_EQ(engine.midiVoices.size(), 47u);
}

TEST_F(EngineMixer, SixtyFifthTrackIsSilentInThatFrame) {
    Sample s = constantSample(0.01f, 1000);
    for (int t = 1; t <= 65; ++t) engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, t, false, 0);
    std::vector<float> l = mixLeft(4);
    EXPECT_NEAR(l[0], 0.64f, 1e-5);
    engine.stopAll();
    for (int t = 1; t <= 64; ++t) engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, t, false, 0);
    engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, -1, false, 0);  // no track: straight to the master
    EXPECT_NEAR(mixLeft(1)[0], 0.65f, 1e-5);
}

TEST_F(EngineMixer, TrackGainsApplyAndTrackEffectsRun) {
    Sample s = constantSample(0.5f, 1000);
    engine.setTrackGains({{1, 0.5f}});
    TrackFX fx;
    fx.chain = {kFxDistortion};
    fx.set("dist.mix", 1.0f);
    fx.set("dist.drive", 10.0f);
    engine.setTrackFxs({{1, fx}, {2, TrackFX{}}});
    engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, 1, false, 0);
    engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, 2, false, 0);
    engine.masterGain.store(0.5f);
    std::vector<float> l = mixLeft(1);
    EXPECT_NEAR(l[0], 0.5f * (std::tanh(8.0f * 0.25f) + 0.5f), 1e-5);
    engine.setTrackFxs({{2, TrackFX{}}});
    EXPECT_EQ(engine.buses.count(1), 0u);
}

TEST_F(EngineMixer, RunawayChainSilencesOnlyItsOwnTrack) {
    // A delay feedback of 1e30 overflows to infinity and then NaN within a few
    // passes of the line; the other track must keep sounding.
    Sample s = constantSample(0.25f, 20000);
    engine.setTrackGains({{1, 1.0f}, {2, 1.0f}});
    TrackFX runaway;
    runaway.chain = {kFxDelay};
    runaway.set("delay.time", 0.03f);
    runaway.set("delay.feedback", 1e30f);
    engine.setTrackFxs({{1, runaway}, {2, TrackFX{}}});
    engine.startClipSection(s, 0, 20000 / 44100.0, 1.0, 1.0f, 0, 0, 20000 / 44100.0, 0, 1, false, 0);
    engine.startClipSection(s, 0, 20000 / 44100.0, 1.0, 1.0f, 0, 0, 20000 / 44100.0, 0, 2, false, 0);
    std::vector<float> l = mixLeft(12000);
    for (float v : l) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
    EXPECT_NEAR(l.back(), 0.25f, 1e-6);
}

TEST_F(EngineMixer, StopAllSilencesTheNextBlock) {
    Sample s = constantSample(0.5f, 44100);
    engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, 1, false, 0);
    engine.playSynthNote(1, "Class", 0, 60, 1.0f, 1.0f, 0.0f, SynthParams{});
    EXPECT_NE(mixLeft(64)[63], 0.0f);
    engine.stopAll();
    for (float v : mixLeft(256)) ASSERT_EQ(v, 0.0f);
}

TEST_F(EngineMixer, SetSf2SilencesOnlySoundFontNotes) {
    SoundFont bank;
    bank.samples.assign(44100, 0.25f);
    SfRegion r;
    r.start = 0;
    r.end = 44100;
    r.rootKey = 60;
    r.sampleRate = 44100;
    bank.regions.push_back(r);
    bank.presetCount = 1;
    engine.playSf2Note(1, bank, 0, 60, 0.8f, 1.0f, 0.0f);
    engine.playSynthNote(1, "Mellow", 0, 60, 0.8f, 1.0f, 0.0f, SynthParams{});
    engine.playSf2Note(2, bank, 0, 62, 0.8f, 1.0f, 0.0f);
    ASSERT_EQ(engine.midiVoices.size(), 3u);
    engine.setSf2(&bank, "bank");
    ASSERT_EQ(engine.midiVoices.size(), 1u);
    EXPECT_EQ(engine.midiVoices[0].kind, qd::kVoiceSynth);
    EXPECT_EQ(engine.sf2.load(), &bank);
}

TEST_F(EngineMixer, SoundFontVoiceFollowsItsEnvelope) {
    SoundFont bank;
    bank.samples.assign(44100, 0.5f);
    SfRegion r;
    r.end = 44100;
    r.rootKey = 60;
    r.sampleRate = 44100;
    // The shortest delay and hold (2^-10 s), an attack of 6 ms, release 96 dB in 0.5 s.
    r.shape.volDelay = r.shape.volHold = -12000;
    r.shape.volAttack = int(std::lround(1200 * std::log2(0.006)));
    r.shape.volRelease = int(std::lround(1200 * std::log2(0.5)));
    bank.regions.push_back(r);
    engine.playSf2Note(-1, bank, 0, 60, 1.0f, 0.1f, 0.0f);
    std::vector<float> l = mixLeft(4410 + 2205);
    const float attack = 44100.0f * std::exp2(std::lround(1200 * std::log2(0.006)) / 1200.0f);
    const int start = int(std::lround(44100.0 / 1024));  // the delay, 2^-10 s
    EXPECT_NEAR(l[size_t(start + 132)], 0.6f * 0.5f * (132.0f / attack), 2e-3);  // attack
    EXPECT_NEAR(l[1000], 0.3f, 1e-5);
    EXPECT_NEAR(l[4410 + 2204], 0.3f * std::pow(10.0f, -0.48f), 1e-3);  // 9.6 dB down 50 ms into the release
    EXPECT_FALSE(engine.midiVoices.empty());
    mixLeft(44100);
    EXPECT_TRUE(engine.midiVoices.empty());
}

TEST_F(EngineMixer, LiveSynthParamsReachOnlySynthVoicesOfListedTracks) {
    engine.playSynthNote(1, "Dazar", 0, 60, 0.8f, 1.0f, 0.0f, SynthParams{});
    engine.playSynthNote(2, "Dazar", 0, 60, 0.8f, 1.0f, 0.0f, SynthParams{});
    SynthParams p;
    p.cutoff = 2.0f;
    p.release = 0.25f;
    engine.setTrackSynthParams({{1, p}});
    EXPECT_EQ(engine.midiVoices[0].synth.cutoff, 1.0f);
    EXPECT_EQ(engine.midiVoices[0].synth.release, 0.25f);
    EXPECT_EQ(engine.midiVoices[1].synth.cutoff, 0.0f);
}

TEST_F(EngineMixer, NoteOffsetStartsPartWayIntoTheNote) {
    engine.playSynthNote(1, "Dazar", 0, 60, 0.8f, 2.0f, 0.5f, SynthParams{});
    engine.playSynthNote(1, "Dazar", 0, 60, 0.8f, 2.0f, 3.0f, SynthParams{});
    EXPECT_DOUBLE_EQ(engine.midiVoices[0].synth.time, 0.5);
    EXPECT_DOUBLE_EQ(engine.midiVoices[1].synth.time, 2.0);  // clamped to the duration
}

TEST_F(EngineMixer, CopyScopeWithFewValuesEndsWithTheNewest) {
    float sc[8];
    engine.copyScope(sc, 8);
    for (float v : sc) EXPECT_EQ(v, 0.0f);
    Sample s;
    s.rate = 44100;
    s.data = {0.1f, 0.2f, 0.3f, 0.4f};
    engine.startOneShot(s, 1.0, 1.0f);
    mixLeft(3);
    engine.copyScope(sc, 8);
    const float expected[8] = {0, 0, 0, 0, 0, 0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(sc[i], expected[i]) << i;
    float one;
    engine.copyScope(&one, 1);
    EXPECT_FLOAT_EQ(one, 0.3f);
}

TEST_F(EngineMixer, CopyScopeSpreadsAFullRingEvenly) {
    Sample s;
    s.rate = 44100;
    for (int i = 0; i < 5000; ++i) s.data.push_back(float(i) / 10000.0f);
    engine.startOneShot(s, 1.0, 1.0f);
    mixLeft(3000);
    float sc[64];
    engine.copyScope(sc, 64);
    EXPECT_FLOAT_EQ(sc[63], 2999 / 10000.0f);
    EXPECT_FLOAT_EQ(sc[0], (3000 - 2048) / 10000.0f);
    EXPECT_FLOAT_EQ(sc[1], (3000 - 2048 + 2047 / 63) / 10000.0f);
}

TEST(EngineDevice, WithoutADeviceClipVoicesAreRefused) {
    AudioEngine engine;
    Sample s = constantSample(0.5f, 1000);
    engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0, 0, 1, 0, 1, false, 0);
    engine.startOneShot(s, 1.0, 1.0f);
    EXPECT_TRUE(engine.voices.empty());
    engine.playSynthNote(1, "Dazar", 0, 60, 0.8f, 1.0f, 0.0f, SynthParams{});
    EXPECT_EQ(engine.midiVoices.size(), 1u);  // queued, never mixed
}

TEST(EngineDevice, MissingDriverFailsQuietly) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine engine;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.init());
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string outText = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(engine.silent);
    EXPECT_FALSE(engine.deviceStarted);
    EXPECT_EQ(err, "");
    EXPECT_EQ(outText, "");
    engine.shutdown();
    if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

// The dummy driver pulls blocks at real-time pace on its own thread while this
// thread starts and stops voices (ThreadSanitizer checks the locking).
TEST(EngineDevice, DummyDeviceMixesWhileVoicesStart) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioEngine engine;
    ASSERT_TRUE(engine.init());
    EXPECT_TRUE(engine.deviceStarted);
    EXPECT_FALSE(engine.silent);
    EXPECT_TRUE(engine.init());  // already running
    Sample s = constantSample(0.2f, 44100);
    for (int i = 0; i < 20; ++i) {
        engine.startClipSection(s, 0, 1, 1.0, 1.0f, 0.01f, 0.01f, 1.0, 0, i % 3, false, i % 3);
        engine.playSynthNote(1, "Studio", 0, 60 + i, 0.8f, 0.2f, 0.0f, SynthParams{});
        engine.masterGain.store(0.5f);
        engine.setTrackGains({{0, 1.0f}, {1, 0.5f}});
        float sc[16];
        engine.copyScope(sc, 16);
        engine.peak.exchange(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 100 && engine.scopeWrite.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(engine.scopeWrite.load(), 0u);
    engine.stopAll();
    engine.shutdown();
    EXPECT_TRUE(engine.silent);
    EXPECT_FALSE(engine.deviceStarted);
}

}  // namespace
}  // namespace qd
