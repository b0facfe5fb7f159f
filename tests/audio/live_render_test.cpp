// Live playback, block by block through the device callback, against the
// offline render of the same project: the same samples whatever the device's
// block size, with the loop on and across a seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "audio/engine.h"
#include "instruments/soundfont_build.h"
#include "support/busy_project.h"
#include "support/wav.h"

namespace qd {
namespace {

// Largest difference between a[ai..ai+n) and b[bi..bi+n), in dB of full scale.
double worstDb(const std::vector<float>& a, size_t ai, const std::vector<float>& b, size_t bi, size_t n) {
    double worst = 0;
    for (size_t k = 0; k < n; ++k) worst = std::max(worst, double(std::fabs(a[ai + k] - b[bi + k])));
    return 20.0 * std::log10(worst + 1e-30);
}

double peakOf(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

// Clips and short notes only (nothing rings past a second boundary, no effect
// tails), so that a pass started anywhere sounds as the render started there.
Project dryProject() {
    Project p;
    Sample s;
    s.rate = 44100;
    s.data = qdtest::sineFrames(220, 44100, 44100 * 4, 1, 0.4f);
    const int sid = p.addSample(s);
    const int a = p.addTrack("Audio");
    const Clip clips[] = {
        {0, sid, a, 0.0f, 3.5f, 0.0f, 3.5f, 1.0f, false, 0.7f, 0.05f, 0.3f, 1},
        {0, sid, a, 0.3f, 0.4f, 1.0f, 1.4f, 1.0f, false, 0.5f, 0.0f, 0.0f, 0, true},
        {0, sid, a, 1.1f, 0.6f, 0.5f, 1.7f, 2.0f, false, 0.5f, 0.1f, 0.1f, 2},
    };
    for (const Clip& c : clips) p.addClip(c);
    const int d = p.addTrack("Drums");
    Track* dt = p.trackById(d);
    dt->kind = kTrackMidi;
    dt->instrument = "Studio";
    dt->program = 5;
    for (int k = 0; k < 14; ++k) p.addMidiNote(d, MidiNote{0, 36 + (k % 3) * 2, 0.25f * float(k), 0.1f, 0.9f});
    const int m = p.addTrack("Keys");
    Track* mt = p.trackById(m);
    mt->kind = kTrackMidi;
    mt->instrument = "Class";
    mt->program = 0;
    for (int k = 0; k < 7; ++k) p.addMidiNote(m, MidiNote{0, 57 + k, 0.5f * float(k) + 0.05f, 0.2f, 0.7f});
    const int f = p.addTrack("Bank");
    Track* ft = p.trackById(f);
    ft->kind = kTrackMidi;
    ft->instrument = "Test";
    for (int k = 0; k < 7; ++k) p.addMidiNote(f, MidiNote{0, 60 + k, 0.5f * float(k) + 0.1f, 0.3f, 0.8f});
    for (int t : {d, m, f}) p.addMidiClip(MidiPatternClip{0, t, 0.0f, 3.5f, 0});
    return p;
}

struct LiveRender : ::testing::Test {
    SoundFont bank;
    std::unique_ptr<AudioEngine> engine;

    void SetUp() override {
        const Bytes bytes = buildSoundFont(testSoundFontBuild());
        char msg[256];
        ASSERT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), bank, msg, sizeof msg)) << msg;
        fresh();
    }
    void fresh() {
        engine = std::make_unique<AudioEngine>();
        engine->runWithoutDevice();
        engine->masterGain.store(1.0f);  // the monitor volume: the export has none
        engine->setSf2(&bank, "Test");
    }
    long frame(double t) const { return frameAt(t, kEngineRate); }
    std::vector<float> offlineRight;  // the right channel of the last offline render
    std::vector<float> liveRight;     // and of the last live pass
    std::vector<float> offline(const Project& p, double from = 0, double to = 0) {
        MixBuffer mix;
        MixdownOptions o;
        o.startSec = from;
        o.endSec = to;
        char msg[256] = {};
        EXPECT_TRUE(engine->renderMix(p, o, mix, RenderControl{}, msg, sizeof msg)) << msg;
        offlineRight = mix.right;
        return mix.samples;
    }
    // `frames` frames through the device callback, `block` frames a call; the left
    // channel (the right one must be the same unless `stereo`; it is kept in liveRight).
    std::vector<float> live(long frames, int block, bool stereo = false) {
        std::vector<float> dev(size_t(block) * 2), out;
        liveRight.clear();
        for (long done = 0; done < frames; done += block) {
            AudioEngine::dataCallback(engine.get(), reinterpret_cast<uint8_t*>(dev.data()),
                                      int(dev.size() * sizeof(float)));
            for (int f = 0; f < block; ++f) {
                if (!stereo) EXPECT_EQ(dev[2 * size_t(f)], dev[2 * size_t(f) + 1]);
                out.push_back(dev[2 * size_t(f)]);
                liveRight.push_back(dev[2 * size_t(f) + 1]);
            }
        }
        out.resize(size_t(frames));
        liveRight.resize(size_t(frames));
        return out;
    }
};

// Timecents of `sec` seconds, and a signed generator amount.
uint16_t tc(double sec) { return uint16_t(int16_t(std::lround(1200.0 * std::log2(sec)))); }
uint16_t s16(int v) { return uint16_t(int16_t(v)); }

// A bank shaped by its generators: preset 0 "Pad" layers two panned zones with
// envelopes, a resonant low-pass swept by the modulation envelope and long
// releases; preset 1 "Kit" has an open (46) and a closed (42) hat of one
// exclusive class, the open one ringing for seconds.
SoundFont shapedBank(const char* name) {
    Sf2Build b;
    for (int k = 0; k < 4800; ++k) b.pool.push_back(int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 480.0 * k / 48000))));
    for (int k = 0; k < 9600; ++k)  // a decaying rattle
        b.pool.push_back(int16_t(std::lround(15000.0 * std::exp(-k / 3000.0) * std::sin(0.7 * k + 0.002 * k * k))));
    Sf2SampleHeader tone;
    tone.name = "tone";
    tone.end = 4800;
    tone.loopEnd = 4800;
    tone.rate = 48000;
    tone.pitch = 60;
    Sf2SampleHeader rattle;
    rattle.name = "rattle";
    rattle.start = 4800;
    rattle.end = 4800 + 9600;
    rattle.loopStart = 4800;
    rattle.loopEnd = 4800 + 9600;
    rattle.rate = 48000;
    b.samples = {tone, rattle};
    const Sf2Zone left{{{17, s16(-300)}, {48, 60}, {34, tc(0.05)}, {36, tc(0.3)}, {37, 100}, {38, tc(0.4)},
                        {8, 6000}, {9, 100}, {7, 2400}, {26, tc(0.1)}, {28, tc(0.2)}, {54, 1}, {53, 0}}};
    const Sf2Zone right{{{17, 400}, {51, 12}, {38, tc(0.25)}, {54, 3}, {53, 0}}};
    const Sf2Zone closed{{{43, 42 | 42 << 8}, {57, 1}, {38, tc(0.3)}, {54, 0}, {53, 1}}};
    const Sf2Zone open{{{43, 46 | 46 << 8}, {57, 1}, {38, tc(2.0)}, {54, 1}, {53, 0}}};
    b.insts = {{"Pad", {left, right}}, {"Hats", {closed, open}}};
    b.presets = {{"Pad", 0, 0, {Sf2Zone{{{41, 0}}}}}, {"Kit", 0, 128, {Sf2Zone{{{41, 1}}}}}};
    const Bytes bytes = buildSoundFont(b);
    SoundFont sf;
    char msg[256];
    EXPECT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, sizeof msg)) << msg;
    sf.name = name;
    return sf;
}

struct LiveSoundFonts : LiveRender {
    SoundFont shaped = shapedBank("Shaped");

    void banks() {
        bank.name = "Test";
        engine->setSoundFonts({&shaped, &bank});
    }
    // Two banks on three tracks: layered pad chords, hats that cut each other, the small bank.
    Project project() {
        Project p;
        p.useSoundFont("Shaped", "/banks/shaped.sf2");
        p.useSoundFont("Test", "/banks/test.sf2");
        const int pad = p.addTrack("Pad"), kit = p.addTrack("Kit"), small = p.addTrack("Small");
        for (int t : {pad, kit, small}) {
            p.trackById(t)->kind = kTrackMidi;
            p.trackById(t)->instrument = t == small ? "Test" : "Shaped";
        }
        p.trackById(kit)->program = 1;
        p.trackById(pad)->gain = 0.8f;
        for (int k = 0; k < 10; ++k)
            p.addMidiNote(pad, MidiNote{0, 48 + (k * 5) % 24, 0.23f * float(k), 0.35f + 0.1f * float(k % 4),
                                        0.4f + 0.06f * float(k)});
        const float hats[][2] = {{0.1f, 46}, {0.313f, 42}, {0.5f, 46}, {0.777f, 46}, {1.01f, 42}, {1.5f, 46}};
        for (const auto& h : hats) p.addMidiNote(kit, MidiNote{0, int(h[1]), h[0], 0.05f, 0.9f});
        for (int k = 0; k < 5; ++k) p.addMidiNote(small, MidiNote{0, 60 + k, 0.4f * float(k) + 0.05f, 0.2f, 0.8f});
        for (int t : {pad, kit, small}) p.addMidiClip(MidiPatternClip{0, t, 0.0f, 2.0f, 0});
        return p;
    }
};

TEST_F(LiveSoundFonts, EqualTheExportForEveryDeviceBlockSize) {
    const Project p = project();
    banks();
    const std::vector<float> want = offline(p);
    ASSERT_GT(want.size(), size_t(frame(2.0)));
    ASSERT_GT(peakOf(want), 0.1);
    for (int block : {64, 256, 1000, 2048}) {
        fresh();
        banks();
        engine->seq.publish(p, engine->soundFontSet());
        engine->seq.play(0);
        const std::vector<float> got = live(long(want.size()) + block, block);
        EXPECT_LT(worstDb(got, 0, want, 0, want.size()), -120.0) << "block " << block;
        EXPECT_FALSE(engine->seq.isPlaying()) << "block " << block;
    }
}

TEST_F(LiveSoundFonts, AClosedHatCutsTheOpenOneAtItsFrame) {
    // The open hat alone, and followed by a closed hat 0.3131 s later: the same up
    // to the closed hat's first frame; 20 ms on, only the closed hat sounds.
    Project open;
    open.useSoundFont("Shaped", "/banks/shaped.sf2");
    const int kit = open.addTrack("Kit");
    open.trackById(kit)->kind = kTrackMidi;
    open.trackById(kit)->instrument = "Shaped";
    open.trackById(kit)->program = 1;
    open.addMidiNote(kit, MidiNote{0, 46, 0.0f, 0.05f, 0.9f});
    open.addMidiClip(MidiPatternClip{0, kit, 0.1f, 1.0f, 0});
    Project closed = open;
    closed.trackById(kit)->notes.clear();
    closed.addMidiNote(kit, MidiNote{0, 42, 0.3131f, 0.05f, 0.9f});
    Project both = open;
    both.addMidiNote(kit, MidiNote{0, 42, 0.3131f, 0.05f, 0.9f});
    banks();
    const std::vector<float> a = offline(open, 0, 1.2), c = offline(closed, 0, 1.2), ab = offline(both, 0, 1.2);
    const size_t cut = size_t(frame(double(0.1f) + double(0.3131f)));
    ASSERT_GT(peakOf(std::vector<float>(a.begin() + long(cut) + 2000, a.end())), 0.01);  // the open hat rings on alone
    EXPECT_LT(worstDb(ab, 0, a, 0, cut), -140.0);
    EXPECT_GT(worstDb(ab, cut, a, cut, 64), -60.0);  // from that frame on the two differ
    const size_t later = cut + size_t(frame(0.02));
    EXPECT_LT(worstDb(ab, later, c, later, ab.size() - later), -140.0);
}

TEST_F(LiveRender, EqualsTheExportForEveryDeviceBlockSize) {
    Project p = qdtest::busyProject();
    const int sf = p.addTrack("Bank");
    p.trackById(sf)->kind = kTrackMidi;
    p.trackById(sf)->instrument = "Test";
    p.trackById(sf)->fx.chain = {kFxReverb};
    for (int k = 0; k < 9; ++k) p.addMidiNote(sf, MidiNote{0, 55 + k, 0.37f * float(k), 0.3f, 0.6f + 0.04f * float(k)});
    p.addMidiClip(MidiPatternClip{0, sf, 0.2f, 4.0f, 0});
    const std::vector<float> want = offline(p);
    const std::vector<float> wantRight = offlineRight;  // the reverb is wide: the channels differ
    ASSERT_GT(want.size(), size_t(44100 * 5));
    ASSERT_GT(peakOf(want), 0.1);
    for (int block : {64, 256, 1024, 2048}) {
        fresh();
        engine->seq.publish(p, &bank);
        engine->seq.play(0);
        const std::vector<float> got = live(long(want.size()) + block, block, true);
        EXPECT_LT(worstDb(got, 0, want, 0, want.size()), -120.0) << "block " << block;
        EXPECT_LT(worstDb(liveRight, 0, wantRight, 0, want.size()), -120.0) << "block " << block;
        EXPECT_FALSE(engine->seq.isPlaying()) << "block " << block;  // stopped at the end, tails rung out
        EXPECT_EQ(peakOf(std::vector<float>(got.begin() + long(want.size()), got.end())), 0.0);
    }
}

TEST_F(LiveRender, SongLanesEqualTheExportForEveryDeviceBlockSize) {
    Project p = qdtest::busyProject();
    const int sf = p.addTrack("Bank");
    p.trackById(sf)->kind = kTrackMidi;
    p.trackById(sf)->instrument = "Test";
    p.trackById(sf)->fx.chain = {kFxDelay};
    for (int k = 0; k < 9; ++k) p.addMidiNote(sf, MidiNote{0, 55 + k, 0.37f * float(k), 0.3f, 0.6f + 0.04f * float(k)});
    p.addMidiClip(MidiPatternClip{0, sf, 0.2f, 4.0f, 0});
    qdtest::addEveryLane(p, 5.0f);
    p.tracks[1].lanes.push_back(ParamLane{"reverb.width", {{1.0f, 0.0f, kCurveHold}, {2.5f, 0.8f, kCurveLinear}}});
    const std::vector<float> want = offline(p);
    const std::vector<float> wantRight = offlineRight;
    ASSERT_GT(peakOf(want), 0.1);
    // The lanes change the sound: the same project without them differs.
    Project plain = p;
    for (Track& t : plain.tracks) t.lanes.clear();
    ASSERT_GT(worstDb(offline(plain), 0, want, 0, want.size()), -20.0);
    for (int block : {64, 256, 1000, 2048}) {
        fresh();
        engine->seq.publish(p, &bank);
        engine->seq.play(0);
        const std::vector<float> got = live(long(want.size()) + block, block, true);
        EXPECT_LT(worstDb(got, 0, want, 0, want.size()), -120.0) << "block " << block;
        EXPECT_LT(worstDb(liveRight, 0, wantRight, 0, want.size()), -120.0) << "block " << block;
    }
}

TEST_F(LiveRender, SongLanesAfterASeekPlayAsTheExportFromThere) {
    Project p = dryProject();
    qdtest::addEveryLane(p, 3.5f);
    const std::vector<float> want = offline(p, 1.5, 3.0);
    ASSERT_GT(peakOf(want), 0.05);
    engine->seq.publish(p, &bank);
    engine->seq.play(frame(1.5));
    const std::vector<float> wantRight = offlineRight;
    const std::vector<float> got = live(long(want.size()), 1000, true);
    EXPECT_LT(worstDb(got, 0, want, 0, want.size()), -120.0);
    EXPECT_LT(worstDb(liveRight, 0, wantRight, 0, want.size()), -120.0);
}

TEST_F(LiveRender, SoundFontVolumeLaneScalesTheNotes) {
    Project p = dryProject();
    p.tracks.erase(p.tracks.begin(), p.tracks.begin() + 3);  // the bank's track alone
    Project half = p;
    half.tracks[0].lanes.push_back(ParamLane{"sf.volume", {{0.0f, 0.5f, kCurveLinear}}});
    p.tracks[0].gain = 0.5f;
    const std::vector<float> want = offline(p);
    ASSERT_GT(peakOf(want), 0.02);
    const std::vector<float> got = offline(half);
    EXPECT_LT(worstDb(got, 0, want, 0, want.size()), -140.0);
}

TEST_F(LiveRender, StereoClipsAndPanEqualTheExportInBothChannels) {
    Project p = dryProject();
    // A stereo sample (different tones left and right) on a track with effects, a panned mono track.
    Sample st;
    st.rate = 44100;
    st.data = qdtest::sineFrames(330, 44100, 44100 * 2, 1, 0.3f);
    st.right = qdtest::sineFrames(550, 44100, 44100 * 2, 1, 0.3f);
    const int sid = p.addSample(st);
    const int t = p.addTrack("Stereo");
    p.trackById(t)->fx.chain = {kFxDelay, kFxReverb, kFxDistortion};
    p.trackById(t)->pan = 0.3f;
    Clip c;
    c.sampleId = sid, c.trackId = t, c.start = 0.2f, c.length = 2.0f, c.srcEnd = 2.0f, c.fadeIn = 0.1f;
    p.addClip(c);
    c.start = 1.0f, c.length = 1.0f, c.srcStart = 0.5f, c.srcEnd = 1.3f, c.reversed = true;  // re-pitched, backwards
    p.addClip(c);
    p.tracks[0].pan = -0.7f;
    MixBuffer want;
    char msg[256] = {};
    ASSERT_TRUE(engine->renderMix(p, MixdownOptions{}, want, RenderControl{}, msg, sizeof msg)) << msg;
    ASSERT_GT(peakOf(want.right), 0.1);
    ASSERT_FALSE(want.samples == want.right);
    for (int block : {64, 1024}) {
        fresh();
        engine->seq.publish(p, &bank);
        engine->seq.play(0);
        std::vector<float> dev(size_t(block) * 2), l, r;
        for (size_t done = 0; done < want.samples.size(); done += size_t(block)) {
            AudioEngine::dataCallback(engine.get(), reinterpret_cast<uint8_t*>(dev.data()),
                                      int(dev.size() * sizeof(float)));
            for (int f = 0; f < block; ++f) l.push_back(dev[2 * size_t(f)]), r.push_back(dev[2 * size_t(f) + 1]);
        }
        EXPECT_LT(worstDb(l, 0, want.samples, 0, want.samples.size()), -120.0) << "block " << block;
        EXPECT_LT(worstDb(r, 0, want.right, 0, want.right.size()), -120.0) << "block " << block;
    }
}

TEST_F(LiveRender, LoopPassesEqualTheExportOfTheirRanges) {
    Project p = dryProject();
    p.loopEnabled = true;
    p.loopStart = 1.0f;
    p.loopEnd = 2.0f;
    const std::vector<float> first = offline(p, 0, 2.0);
    const std::vector<float> again = offline(p, 1.0, 2.0);
    ASSERT_GT(peakOf(again), 0.1);
    for (int block : {64, 256, 2048}) {
        fresh();
        engine->seq.publish(p, &bank);
        engine->seq.play(0);
        const std::vector<float> got = live(frame(4.0), block);
        const size_t pass = size_t(frame(2.0) - frame(1.0));
        EXPECT_LT(worstDb(got, 0, first, 0, first.size()), -120.0) << "block " << block;
        EXPECT_LT(worstDb(got, first.size(), again, 0, pass), -120.0) << "second pass, block " << block;
        EXPECT_LT(worstDb(got, first.size() + pass, again, 0, pass), -120.0) << "third pass, block " << block;
        EXPECT_TRUE(engine->seq.isPlaying());
    }
}

TEST_F(LiveRender, AfterASeekPlaysAsTheExportFromThere) {
    Project p = dryProject();
    const int block = 256;
    engine->seq.publish(p, &bank);
    engine->seq.play(0);
    const std::vector<float> before = live(block * 120, block);
    engine->seq.seek(frame(2.3));
    const std::vector<float> after = live(frame(1.0), block);
    const std::vector<float> wantBefore = offline(p, 0, 1.0);
    const std::vector<float> wantAfter = offline(p, 2.3, 3.3);
    EXPECT_LT(worstDb(before, 0, wantBefore, 0, before.size()), -120.0);
    EXPECT_LT(worstDb(after, 0, wantAfter, 0, after.size()), -120.0);
    EXPECT_GT(peakOf(wantAfter), 0.1);
}

TEST_F(LiveRender, NotesStartAtTheirFrameInsideTheBlock) {
    // One drum hit every 250 ms: each onset lands on its frame, not on a block start.
    Project p;
    const int d = p.addTrack("Drums");
    p.trackById(d)->kind = kTrackMidi;
    p.trackById(d)->instrument = "Studio";
    p.trackById(d)->program = 5;
    for (int k = 0; k < 8; ++k) p.addMidiNote(d, MidiNote{0, 38, 0.25f * float(k), 0.05f, 1.0f});
    p.addMidiClip(MidiPatternClip{0, d, 0.1f, 2.0f, 0});
    engine->seq.publish(p, &bank);
    engine->seq.play(0);
    const std::vector<float> got = live(frame(2.2), 2048);
    for (int k = 0; k < 8; ++k) {
        const long at = frame(0.1 + 0.25 * k);
        EXPECT_EQ(got[size_t(at - 1)], 0.0f) << k;  // silence up to the onset (each hit ends before the next)
        float onset = 0;
        for (long i = at; i < at + 8; ++i) onset = std::max(onset, std::fabs(got[size_t(i)]));
        EXPECT_GT(onset, 0.0f) << k;
    }
}

TEST_F(LiveRender, EditsHandedOverWhileTheCallbackRunsOnAnotherThread) {
    // The callback on its own thread while the GUI thread edits, publishes and
    // seeks: everything it plays is finite, and the sanitizers see no race.
    Project p = qdtest::busyProject();
    engine->seq.threaded.store(true);
    engine->seq.publish(p, &bank);
    engine->seq.play(0);
    std::atomic<bool> quit{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> dev(512);
        while (!quit.load()) {
            AudioEngine::dataCallback(engine.get(), reinterpret_cast<uint8_t*>(dev.data()), int(dev.size() * 4));
            for (float v : dev)
                if (!std::isfinite(v)) finite.store(false);
        }
    });
    for (int k = 0; k < 60; ++k) {
        p.clips[size_t(k) % p.clips.size()].start += 0.01f;
        p.tracks[size_t(k) % p.tracks.size()].fx.set("reverb.size", 0.2f + 0.01f * float(k));
        p.tracks[size_t(k) % p.tracks.size()].fx.set("delay.time", 0.1f + 0.02f * float(k));
        engine->seq.publish(p, &bank);
        if (k % 10 == 0) engine->seq.seek(frame(0.1 * k));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    engine->stopAll();  // waits until the callback has let go of every plan
    quit.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_TRUE(engine->seq.settled());
}

}  // namespace
}  // namespace qd
