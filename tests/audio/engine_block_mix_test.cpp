// The mixer renders each track over a chunk of frames and runs its chain over
// the chunk; its output must equal, value for value, the straightforward mix
// that takes one frame at a time through the frame's bus table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/engine.h"

namespace qd {
namespace {

Sample tone(size_t n, float hz, float amp) {
    Sample s;
    s.rate = 44100;
    for (size_t i = 0; i < n; ++i) s.data.push_back(amp * std::sin(6.2831853f * hz * float(i) / 44100.0f));
    return s;
}

// Voices that end inside a chunk (so tracks leave the frame's table and the
// order in which tracks enter it changes), reversed and re-pitched sections
// with every fade curve, voices without a track, a track whose bus is gone,
// synthesizer and SoundFont notes, bypassed, empty, full and runaway chains.
void startScene(AudioEngine& e, const Sample& a, const Sample& b, const SoundFont& bank, int extraTracks) {
    e.runWithoutDevice();
    e.masterGain.store(0.3f);
    TrackFX full;
    full.chain = {kFxReverb, kFxDelay, kFxBass, kFxLofi, kFxDistortion, kFxSpeaker, kFxChorus};
    full.set("delay.time", 0.01f);
    TrackFX bypassed = full;
    bypassed.bypass = true;
    TrackFX runaway;
    runaway.chain = {kFxDelay};
    runaway.set("delay.time", 0.03f);
    runaway.set("delay.feedback", 1e30f);
    TrackFX chorus;
    chorus.chain = {kFxChorus, kFxSpeaker};
    std::map<int, TrackFX> fxs{{1, full}, {2, bypassed}, {3, TrackFX{}}, {4, runaway}, {5, chorus}, {6, full}};
    for (int t = 0; t < extraTracks; ++t) fxs[100 + t] = chorus;
    e.setTrackFxs(fxs);
    e.setTrackGains({{1, 0.7f}, {2, 1.3f}, {4, 0.5f}, {5, 0.9f}});
    // Track 1's first voice ends after 300 frames, so from then on track 2
    // enters the table before track 1.
    e.startClipSection(a, 0.0, 300 / 44100.0, 1.0, 1.0f, 0, 0, 1, 0, 1, false, 0);
    e.startClipSection(b, 0.1, 0.3, 1.37, 0.8f, 0.01f, 0.02f, 0.2, 0.0, 2, true, 1);
    e.startClipSection(a, 0.05, 0.4, 0.73, 1.1f, 0.02f, 0.05f, 0.3, 0.01, 1, false, 2);
    e.startClipSection(b, 0.0, 0.05, 1.0, 0.9f, 0, 0.01f, 0.05, 0.0, 3, true, 0);
    e.startClipSection(a, 0.0, 0.2, 1.0, 0.6f, 0, 0, 0.2, 0.0, 4, false, 0);
    e.startClipSection(b, 0.0, 0.3, 1.0, 0.6f, 0, 0, 0.3, 0.0, 5, false, 0);
    e.startClipSection(b, 0.0, 0.25, 0.5, 0.5f, 0.1f, 0, 0.25, 0.0, 7, false, 1);  // bus dropped below
    e.startOneShot(a, 1.5, 0.4f);
    for (int t = 0; t < extraTracks; ++t)
        e.startClipSection(b, 0.0, (150 + 37 * t) / 44100.0, 1.0, 0.2f, 0, 0, 1, 0, 100 + t, false, 0);
    const char* banks[] = {"Dazar", "Class", "Mellow", "Studio"};
    for (int k = 0; k < 8; ++k)
        e.playSynthNote(k % 2 ? 6 : 2, banks[k % 4], k, 45 + 5 * k, 0.9f, 0.02f + 0.03f * float(k), 0.0f,
                        SynthParams{0.4f, 0.3f, 0.0f, 0.05f});
    e.playSynthNote(-1, "Class", 1, 40, 0.7f, 0.1f, 0.0f, SynthParams{});
    e.playSf2Note(5, bank, 0, 67, 0.8f, 0.12f, 0.0f);
    e.playSf2Note(1, bank, 0, 55, 0.8f, 0.3f, 0.0f);
    fxs.erase(7);
    e.setTrackFxs(fxs);
}

TEST(EngineBlockMix, MatchesTheFrameByFrameMixBitForBit) {
    const Sample a = tone(30000, 220.0f, 0.5f), b = tone(20000, 1375.0f, 0.4f);
    SoundFont bank;
    bank.samples.assign(20000, 0.0f);
    for (size_t i = 0; i < bank.samples.size(); ++i) bank.samples[i] = 0.3f * std::sin(0.02f * float(i));
    SfRegion r;
    r.end = 20000;
    r.loopStart = 1000;
    r.loopEnd = 15000;
    r.loopMode = 1;
    r.rootKey = 60;
    r.sampleRate = 44100;
    bank.regions.push_back(r);

    // Every case runs until the last voice (a section of 21144 frames) has ended.
    struct Case {
        const char* name;
        int extraTracks;  // beyond 64 sounding tracks the table drops some in the first frames
        std::vector<uint32_t> blocks;
    };
    const Case cases[] = {
        {"device periods", 0, std::vector<uint32_t>(14, 1764)},
        {"odd sizes", 0, {1, 255, 256, 257, 1000, 3, 4096, 77, 5000, 13000}},
        {"too many tracks", 62, {300, 1764, 1764, 1764, 1764, 1764, 1764, 16000}},
    };
    for (const Case& c : cases) {
        AudioEngine chunked, frames;
        startScene(chunked, a, b, bank, c.extraTracks);
        startScene(frames, a, b, bank, c.extraTracks);
        size_t at = 0;
        for (uint32_t n : c.blocks) {
            std::vector<float> x(2 * n), y(2 * n);
            chunked.mix(x.data(), n);
            frames.mixFrameByFrame(y.data(), n);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&x[2 * i], &y[2 * i], 2 * sizeof(float)), 0)
                    << c.name << ": frame " << at + i << " " << x[2 * i] << " vs " << y[2 * i];
            at += n;
        }
        EXPECT_EQ(chunked.peak.load(), frames.peak.load()) << c.name;
        EXPECT_GT(chunked.peak.load(), 0.05f) << c.name;
        EXPECT_EQ(chunked.voices.size(), frames.voices.size()) << c.name;
        EXPECT_EQ(chunked.midiVoices.size(), frames.midiVoices.size()) << c.name;
        EXPECT_TRUE(chunked.voices.empty() && chunked.midiVoices.empty()) << c.name << ": the scene ends";
    }
}

}  // namespace
}  // namespace qd
