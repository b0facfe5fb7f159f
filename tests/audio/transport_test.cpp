// The transport, driven by an injected clock instead of the wall clock. Without
// a device the GUI renders the sequencer itself, so what the audio side plays
// (each track's clip readers and voices) can be read between frames.
#include <gtest/gtest.h>

#include <cmath>

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "support/ui_harness.h"

namespace qd {
namespace {

struct TransportFixture : ::testing::Test {
    App app;
    double now = 100.0;
    int trackId = 0;
    int sampleId = 0;
    void SetUp() override {
        app.transportClock = [this] { return now; };
        app.engine.runWithoutDevice();
    }
    // One frame after `dt` seconds of wall clock.
    void step(double dt) {
        now += dt;
        syncTransport(app);
    }
    int addClip(float start, float length, float srcStart = 0) {
        if (!trackId) trackId = app.project.addTrack("A");
        if (!sampleId) {
            Sample s;
            s.rate = 44100;
            s.data.assign(44100 * 4, 0.25f);
            sampleId = app.project.addSample(s);
        }
        Clip c;
        c.sampleId = sampleId;
        c.trackId = trackId;
        c.start = start;
        c.length = length;
        c.srcStart = srcStart;
        c.srcEnd = srcStart + length;
        return app.project.addClip(c);
    }
    // The audio side's state of a track, or null when no plan has included it.
    const TrackPlay* play(int track) {
        auto it = app.engine.seq.shadows.find(track);
        return it == app.engine.seq.shadows.end() ? nullptr : it->second.play.get();
    }
    long frame(double t) { return frameAt(t, app.engine.seq.rate); }
    int addMidiTrack(const char* instrument, float noteStart, float noteLength) {
        int t = app.project.addTrack("M");
        Track* tr = app.project.trackById(t);
        tr->kind = kTrackMidi;
        tr->instrument = instrument;
        MidiPatternClip inst;
        inst.trackId = t;
        inst.start = 0;
        inst.length = 8;
        app.project.addMidiClip(inst);
        MidiNote n;
        n.start = noteStart;
        n.length = noteLength;
        n.pitch = 60;
        app.project.addMidiNote(t, n);
        return t;
    }
};

using Transport = TransportFixture;

TEST_F(Transport, LoopWrapsAtItsEndAndKeepsPlaying) {
    addClip(0, 2.0f);
    app.project.loopEnabled = true;
    app.project.loopStart = 1.0f;
    app.project.loopEnd = 1.5f;
    app.playhead = 1.48f;
    startTransport(app);
    step(0.01);
    EXPECT_NEAR(app.playhead, 1.49f, 1e-4);
    step(0.1);
    EXPECT_TRUE(app.playing);
    EXPECT_NEAR(app.playhead, 1.09f, 1e-4);
    // The clip is read on from the loop start.
    ASSERT_TRUE(play(trackId));
    EXPECT_EQ(play(trackId)->runs[0].i, frame(1.09) - 0);
}

TEST_F(Transport, StopsAtTheEndOfTheArrangement) {
    addClip(0, 2.0f);
    startTransport(app);
    step(2.04);
    EXPECT_TRUE(app.playing);
    step(0.1);
    EXPECT_FALSE(app.playing);
    EXPECT_FLOAT_EQ(app.playhead, 2.0f);
}

TEST_F(Transport, EmptyArrangementStopsAtTheFirstFrameWithoutMoving) {
    app.playhead = 3.0f;
    startTransport(app);
    step(0.0);  // first frame: no elapsed time yet
    EXPECT_FALSE(app.playing);
    EXPECT_FLOAT_EQ(app.playhead, 3.0f);
}

TEST_F(Transport, PlayheadFollowsTheClockAndClipsStartAtTheirFrame) {
    addClip(0.5f, 1.0f);
    startTransport(app);
    step(0.25);
    ASSERT_TRUE(play(trackId));
    EXPECT_EQ(play(trackId)->runs[0].i, 0);  // not reached yet
    step(0.30);  // 0.55 s: 0.05 s into the clip
    EXPECT_NEAR(app.playhead, 0.55f, 1e-6);
    EXPECT_EQ(play(trackId)->runs[0].i, frame(0.55) - frame(0.5));
}

TEST_F(Transport, ClipMovedWhilePlayingIsHeardAtItsNewPlace) {
    int id = addClip(0.0f, 2.0f);
    startTransport(app);
    step(0.1);
    app.project.clipById(id)->start = 0.05f;
    step(0.1);
    ASSERT_TRUE(play(trackId));
    EXPECT_EQ(play(trackId)->runs.size(), 1u);
    EXPECT_EQ(play(trackId)->runs[0].base, frame(0.05));
    EXPECT_EQ(play(trackId)->runs[0].i, frame(0.2) - frame(0.05));
}

TEST_F(Transport, MutedTrackAndSoundFontTrackWithoutABankAreNotPlayed) {
    addClip(0.0f, 2.0f);
    app.project.trackById(trackId)->mute = true;
    const int m = addMidiTrack("GM Bank", 0.0f, 1.0f);
    startTransport(app);
    step(0.1);
    EXPECT_FALSE(play(trackId));
    EXPECT_FALSE(play(m));
}

TEST_F(Transport, ReversedClipPlaysFromTheUpperEndOfItsSection) {
    int id = addClip(0.0f, 2.0f);
    app.project.clipById(id)->reversed = true;
    app.playhead = 0.5f;
    startTransport(app);
    step(0);
    ASSERT_TRUE(play(trackId));
    const ClipRun& r = play(trackId)->runs[0];
    EXPECT_LT(r.step, 0);
    EXPECT_NEAR(r.pos, 1.5 * 44100, 1.0);
}

TEST_F(Transport, NotesJoinedPartWayStartAtThePlayPoint) {
    for (float from : {0.5f, 1.99f}) {
        app.project = Project{};
        app.engine.stopAll();
        const int t = addMidiTrack("Dazar", 0.0f, 2.0f);
        app.playhead = from;
        startTransport(app);
        step(0);
        ASSERT_TRUE(play(t)) << from;
        ASSERT_EQ(play(t)->voices.size(), 1u) << from;
        EXPECT_EQ(play(t)->voices[0].k0, frame(from));
        step(0.005);
        EXPECT_EQ(play(t)->voices.size(), 1u);  // started once
        stopTransport(app);
        trackId = sampleId = 0;
    }
}

TEST_F(Transport, NoteStartsAtItsExactFrame) {
    int t = addMidiTrack("Dazar", 0.3f, 0.05f);
    app.project.trackById(t)->transpose = 5;
    startTransport(app);
    step(0.25);
    ASSERT_TRUE(play(t));
    EXPECT_TRUE(play(t)->voices.empty());
    step(0.06);
    ASSERT_EQ(play(t)->voices.size(), 1u);
    EXPECT_EQ(play(t)->voices[0].k0, frame(0.3));
    EXPECT_NEAR(play(t)->voices[0].synth.freq, 440.0 * std::pow(2.0, (65 - 69) / 12.0), 1e-6);
}

TEST_F(Transport, AutomationReachesSoundingNotes) {
    int t = addMidiTrack("Dazar", 0.0f, 4.0f);
    AutomationLane lane;
    lane.param = 0;
    lane.points = {{0.0f, 0.0f}, {2.0f, 1.0f}};
    app.project.trackById(t)->automation.push_back(lane);
    startTransport(app);
    step(0);
    step(1.0);
    ASSERT_EQ(play(t)->voices.size(), 1u);
    EXPECT_NEAR(play(t)->voices[0].synth.cutoff, 0.5f, 1e-3);
}

TEST_F(Transport, KnobMovedWhilePlayingReachesTheSoundingNote) {
    int t = addMidiTrack("Dazar", 0.0f, 4.0f);
    startTransport(app);
    step(0.5);
    ASSERT_EQ(play(t)->voices.size(), 1u);
    app.project.trackById(t)->synth.cutoff = 0.75f;
    step(0.01);
    EXPECT_FLOAT_EQ(play(t)->voices[0].synth.cutoff, 0.75f);
}

TEST_F(Transport, TempoRoundTripKeepsMusicalPositions) {
    int t = addMidiTrack("Dazar", 0.5f, 0.25f);
    addClip(3.0f, 1.0f);
    Track* tr = app.project.trackById(t);
    AutomationLane lane;
    lane.points = {{1.0f, 0.2f}};
    tr->automation.push_back(lane);
    MidiPatternClip& inst = app.project.midiClips[0];
    inst.start = 2.0f;
    inst.length = 2.0f;
    inst.lengthBars = 1.0f;
    setTempo(app, 60);
    EXPECT_FLOAT_EQ(app.project.bpm, 60);
    EXPECT_NEAR(tr->notes[0].start, 1.0f, 1e-6);
    EXPECT_NEAR(tr->notes[0].length, 0.5f, 1e-6);
    EXPECT_NEAR(tr->automation[0].points[0].t, 2.0f, 1e-6);
    EXPECT_NEAR(app.project.midiClips[0].start, 4.0f, 1e-6);
    EXPECT_NEAR(app.project.midiClips[0].length, 4.0f, 1e-6);
    EXPECT_FLOAT_EQ(app.project.clips[0].start, 3.0f);
    setTempo(app, 120);
    EXPECT_NEAR(tr->notes[0].start, 0.5f, 1e-4);
    EXPECT_NEAR(tr->notes[0].length, 0.25f, 1e-4);
    EXPECT_NEAR(tr->automation[0].points[0].t, 1.0f, 1e-4);
    EXPECT_NEAR(app.project.midiClips[0].start, 2.0f, 1e-4);
    EXPECT_NEAR(app.project.midiClips[0].length, 2.0f, 1e-4);
}

TEST_F(Transport, TempoIsClampedAndTinyChangesIgnored) {
    struct Case {
        float request, expected;
    } cases[] = {{10, 20}, {400, 360}, {120.00005f, 120}};
    for (const Case& c : cases) {
        app.project.bpm = 120;
        setTempo(app, c.request);
        EXPECT_FLOAT_EQ(app.project.bpm, c.expected) << c.request;
    }
}

TEST_F(Transport, AuditionRunsToItsEndThenStops) {
    int t = addMidiTrack("Dazar", 0.0f, 1.3f);
    app.project.midiClips[0].start = 4.0f;
    app.grid.bpm = 120;
    app.grid.beatsPerBar = 4;  // 2 s bars
    auditionPattern(app, t);
    EXPECT_TRUE(app.playing);
    EXPECT_FLOAT_EQ(app.playhead, 4.0f);
    EXPECT_FLOAT_EQ(app.auditionEnd, 4.0f + 2.0f + 0.05f);
    EXPECT_EQ(app.statusText, "Previewing pattern");
    step(0.01);
    ASSERT_TRUE(play(t));
    EXPECT_EQ(play(t)->voices.size(), 1u);
    step(1.0);
    step(0.99);
    EXPECT_TRUE(app.playing);
    step(0.1);
    EXPECT_FALSE(app.playing);
    EXPECT_NEAR(app.playhead, 6.05f, 1e-4);
    EXPECT_LT(app.auditionEnd, 0);
    step(0);
    EXPECT_TRUE(play(t)->voices.empty());
}

TEST_F(Transport, AuditionOfAnEmptyPatternOnlyToasts) {
    int t = app.project.addTrack("M");
    app.project.trackById(t)->kind = kTrackMidi;
    auditionPattern(app, t);
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.statusText, "Pattern has no notes");
}

TEST_F(Transport, LiveGainAndPreview) {
    int a = app.project.addTrack("A");
    setTrackGainLive(app, a, 3.0f);
    EXPECT_EQ(app.link.gainTrack, a);
    EXPECT_FLOAT_EQ(app.link.gain, 1.6f);
    addClip(0, 1);
    preview(app, sampleId);
    ASSERT_EQ(app.engine.voices.size(), 1u);
    EXPECT_FLOAT_EQ(app.engine.voices[0].gain, 0.8f);
    EXPECT_EQ(app.engine.voices[0].trackId, -1);
    preview(app, 9999);
    EXPECT_EQ(app.engine.voices.size(), 1u);
}

TEST_F(Transport, DraggedGainIsHeardWhilePlaying) {
    addClip(0.0f, 2.0f);
    startTransport(app);
    step(0.1);
    setTrackGainLive(app, trackId, 0.5f);
    step(0.1);
    EXPECT_FLOAT_EQ(play(trackId)->runs[0].gain, 0.5f);
}

TEST_F(Transport, SpaceTogglesPlaybackAndHomeRewinds) {
    addClip(0.0f, 10.0f);
    qdtest::UiHarness ui;
    app.playhead = 2.0f;
    ui.tapKey(app, GLFW_KEY_SPACE);
    EXPECT_TRUE(app.playing);
    now += 0.5;
    ui.frames(app, 1);
    EXPECT_NEAR(app.playhead, 2.5f, 1e-5);
    ASSERT_TRUE(play(trackId));
    EXPECT_GT(play(trackId)->runs[0].i, 0);
    ui.tapKey(app, GLFW_KEY_SPACE);
    EXPECT_FALSE(app.playing);
    EXPECT_TRUE(play(trackId)->runs.empty());
    ui.tapKey(app, GLFW_KEY_HOME);
    EXPECT_FLOAT_EQ(app.playhead, 0.0f);
    EXPECT_TRUE(app.startedClips.empty());
}

}  // namespace
}  // namespace qd
