#include <gtest/gtest.h>

#include "model/project.h"

using namespace qd;

namespace {

Clip clipOn(int trackId, float start, float length) {
    Clip c;
    c.trackId = trackId;
    c.start = start;
    c.length = length;
    c.srcEnd = length;
    return c;
}

}  // namespace

TEST(Project, IdsComeFromOneCounterAcrossKinds) {
    Project p;
    int t = p.addTrack("");
    int s = p.addSample(Sample{});
    int c = p.addClip(clipOn(t, 0, 1));
    MidiPatternClip m;
    m.trackId = t;
    int mc = p.addMidiClip(m);
    int n = p.addMidiNote(t, MidiNote{});
    EXPECT_EQ(std::vector<int>({t, s, c, mc, n}), std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(p.nextId, 6);
    EXPECT_EQ(p.trackById(t)->name, "Sampler");
}

TEST(Project, SampleWithExistingIdReplacesInPlace) {
    Project p;
    Sample s;
    s.name = "a";
    int id = p.addSample(s);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(p.nextId, 2);
    Sample again;
    again.id = id;
    again.name = "b";
    again.rate = 44100;
    again.data = {0.5f};
    EXPECT_EQ(p.addSample(again), id);
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(p.samples[0].name, "b");
    EXPECT_EQ(p.samples[0].data.size(), 1u);
    EXPECT_EQ(p.nextId, 2);
}

TEST(Project, ObjectsArrivingWithIdsKeepThemWithoutAdvancingCounter) {
    Project p;
    int t = p.addTrack("T");
    Clip c = clipOn(t, 0, 1);
    c.id = 40;
    EXPECT_EQ(p.addClip(c), 40);
    EXPECT_EQ(p.nextId, 2);
    EXPECT_EQ(p.trackById(t)->clipIds, std::vector<int>({40}));
}

TEST(Project, ClipOnMissingTrackIsAddedButListedNowhere) {
    Project p;
    int id = p.addClip(clipOn(99, 0, 1));
    EXPECT_NE(p.clipById(id), nullptr);
    EXPECT_EQ(p.trackOf(*p.clipById(id)), nullptr);
}

TEST(Project, RemoveTrackTakesItsClipsAndPatternClipsOnly) {
    Project p;
    int a = p.addTrack("A"), b = p.addTrack("B");
    int ca = p.addClip(clipOn(a, 0, 1));
    int cb = p.addClip(clipOn(b, 0, 1));
    MidiPatternClip m;
    m.trackId = a;
    int ma = p.addMidiClip(m);
    m.trackId = b;
    int mb = p.addMidiClip(m);
    EXPECT_TRUE(p.removeTrack(a));
    EXPECT_EQ(p.clipById(ca), nullptr);
    EXPECT_EQ(p.midiClipById(ma), nullptr);
    EXPECT_NE(p.clipById(cb), nullptr);
    EXPECT_NE(p.midiClipById(mb), nullptr);
    EXPECT_EQ(p.tracks.size(), 1u);
    EXPECT_FALSE(p.removeTrack(a));
}

TEST(Project, RemovalsOfMissingIdsReportFalse) {
    Project p;
    int t = p.addTrack("T");
    EXPECT_FALSE(p.removeClip(7));
    EXPECT_FALSE(p.removeMidiClip(7));
    EXPECT_FALSE(p.removeMidiNote(t, 7));
    EXPECT_FALSE(p.removeMidiNote(99, 7));
    EXPECT_EQ(p.addMidiNote(99, MidiNote{}), 0);
    MidiPatternClip m;
    m.trackId = 99;
    EXPECT_EQ(p.addMidiClip(m), 0);
    EXPECT_TRUE(p.midiClips.empty());
}

TEST(Project, LengthCoversClipsAndPatternClips) {
    Project p;
    EXPECT_EQ(p.lengthSec(), 0.0f);
    int t = p.addTrack("T");
    p.addClip(clipOn(t, 2.0f, 1.5f));
    MidiPatternClip m;
    m.trackId = t;
    m.length = 4;
    m.lengthBars = 2;  // 2 bars at 120 bpm 4/4 = 4 s
    p.addMidiClip(m);
    EXPECT_FLOAT_EQ(p.lengthSec(), 4.0f);
}

TEST(Project, AudibilityFollowsMuteAndSolo) {
    struct Case {
        bool mute1, solo1, mute2, solo2, audible1, audible2;
    };
    const Case cases[] = {
        {false, true, true, true, true, false},    // soloed, and muted+soloed
        {false, false, false, false, true, true},  // no solo: all unmuted audible
        {true, false, false, false, false, true},  // muted
        {false, false, false, true, false, true},  // the other is soloed
    };
    for (const Case& c : cases) {
        Project p;
        p.addTrack("1");
        p.addTrack("2");
        p.tracks[0].mute = c.mute1, p.tracks[0].solo = c.solo1;
        p.tracks[1].mute = c.mute2, p.tracks[1].solo = c.solo2;
        EXPECT_EQ(p.trackAudible(p.tracks[0]), c.audible1);
        EXPECT_EQ(p.trackAudible(p.tracks[1]), c.audible2);
    }
}

TEST(Project, ShortPatternClipGetsMinimumLength) {
    Project p;
    int t = p.addTrack("M");
    MidiPatternClip m;
    m.trackId = t;
    m.length = 0.01f;
    int id = p.addMidiClip(m);
    EXPECT_FLOAT_EQ(p.midiClipById(id)->lengthBars, 0.025f);
    EXPECT_FLOAT_EQ(p.midiClipById(id)->length, 0.05f);
}

TEST(Project, NoteExtendsPatternClipsButNotTheirBars) {
    Project p;
    int t = p.addTrack("M");
    p.tracks[0].kind = kTrackMidi;
    MidiPatternClip m;
    m.trackId = t;
    m.lengthBars = 2;
    int id = p.addMidiClip(m);
    EXPECT_FLOAT_EQ(p.midiClipById(id)->length, 4.0f);
    MidiNote n;
    n.start = 8.5f;
    n.length = 0.5f;
    p.addMidiNote(t, n);
    EXPECT_FLOAT_EQ(p.midiClipById(id)->length, 9.0f);
    EXPECT_FLOAT_EQ(p.midiClipById(id)->lengthBars, 2.0f);
    EXPECT_TRUE(p.hasMidiNotes());
}

TEST(Project, HasMidiNotesNeedsAPatternClipOfAMidiTrackWithNotes) {
    Project p;
    int t = p.addTrack("M");
    p.addMidiNote(t, MidiNote{});
    EXPECT_FALSE(p.hasMidiNotes());  // no pattern clip
    MidiPatternClip m;
    m.trackId = t;
    p.addMidiClip(m);
    EXPECT_FALSE(p.hasMidiNotes());  // an audio lane
    p.tracks[0].kind = kTrackMidi;
    EXPECT_TRUE(p.hasMidiNotes());
}

TEST(Project, BarLengthRules) {
    struct Case {
        float bpm;
        int num, den;
        float bar;
    };
    const Case cases[] = {{120, 4, 4, 2.0f}, {120, 6, 8, 1.5f}, {10, 4, 4, 12.0f}, {120, 0, 0, 2.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(barSeconds(c.bpm, c.num, c.den), c.bar) << c.bpm << " " << c.num;
}

TEST(Project, ClearKeepsLoopFields) {
    Project p;
    p.addTrack("T");
    p.bpm = 90;
    p.tsNum = 3;
    p.path = "x.qdmp";
    p.loopStart = 1;
    p.loopEnd = 2;
    p.loopEnabled = true;
    p.clear();
    EXPECT_TRUE(p.tracks.empty());
    EXPECT_EQ(p.bpm, 120);
    EXPECT_EQ(p.tsNum, 4);
    EXPECT_EQ(p.path, "");
    EXPECT_EQ(p.nextId, 1);
    EXPECT_EQ(p.loopStart, 1);
    EXPECT_TRUE(p.loopEnabled);
}

TEST(Project, StateRoundTripCoversTempoLoopAndTimeSignature) {
    Project p;
    int t = p.addTrack("T");
    p.addClip(clipOn(t, 1, 1));
    ProjectState s = p.captureState();
    p.bpm = 60;
    p.tsNum = 3;
    p.loopStart = 5;
    p.clips.clear();
    p.restoreState(s);
    EXPECT_EQ(p.bpm, 120);
    EXPECT_EQ(p.loopStart, -1);
    EXPECT_EQ(p.clips.size(), 1u);
    EXPECT_EQ(p.tsNum, 4);
}

TEST(AutomationLane, ValueAt) {
    AutomationLane lane;
    EXPECT_EQ(lane.valueAt(1, 0.7f), 0.7f);
    lane.points = {{1, 0.2f}, {3, 0.6f}, {3, 0.9f}};
    struct Case {
        float t, v;
    };
    const Case cases[] = {{0, 0.2f}, {1, 0.2f}, {2, 0.4f}, {3, 0.6f}, {4, 0.9f}};
    for (const Case& c : cases) EXPECT_NEAR(lane.valueAt(c.t, 0), c.v, 1e-6) << c.t;
}

TEST(ParamLane, ValueAtFollowsEachPointsCurve) {
    ParamLane lane{"track.volume", {}};
    EXPECT_EQ(lane.valueAt(1, 0.7f), 0.7f);
    lane.points = {{1, 0.2f, kCurveLinear}, {3, 0.6f, kCurveHold}, {5, 1.0f, kCurveLinear},
                   {6, 0.0f, kCurveLinear}, {6, 0.5f, kCurveLinear}};
    struct Case {
        float t, v;
    };
    const Case cases[] = {{0, 0.2f}, {1, 0.2f}, {2, 0.4f}, {3, 0.6f}, {4.9f, 0.6f},
                          {5, 1.0f}, {5.5f, 0.5f}, {6, 0.5f}, {9, 0.5f}};
    for (const Case& c : cases) EXPECT_NEAR(lane.valueAt(c.t, 0), c.v, 1e-6) << c.t;
}

TEST(TrackFX, EnableAppendsOnceAndRemoves) {
    TrackFX fx;
    fx.enable(4, true);
    fx.enable(1, true);
    fx.enable(4, true);
    EXPECT_EQ(fx.chain, std::vector<int>({4, 1}));
    fx.enable(4, false);
    EXPECT_EQ(fx.chain, std::vector<int>({1}));
    TrackFX other;
    other.enable(1, true);
    EXPECT_TRUE(fx == other);
    other.set("delay.mix", 0.31f);
    EXPECT_FALSE(fx == other);
}

// Values by key: set replaces, the list stays sorted whatever the order of the
// sets, so that two settings with the same values compare equal.
TEST(TrackFX, ValuesByKeyStaySortedAndReplace) {
    TrackFX a, b;
    const std::pair<const char*, float> sets[] = {{"lofi.mix", 0.5f}, {"bass.boost", 2.0f}, {"zz.future", 7.0f},
                                                  {"delay.time", 0.1f}, {"lofi.mix", 0.25f}};
    for (const auto& [key, value] : sets) a.set(key, value);
    for (size_t i = std::size(sets); i-- > 0;) b.set(sets[i].first, sets[i].second);
    b.set("lofi.mix", 0.25f);
    ASSERT_EQ(a.params.size(), 4u);
    EXPECT_EQ(a.params[0].key, "bass.boost");
    EXPECT_EQ(a.params[3].key, "zz.future");
    EXPECT_EQ(a, b);
    ASSERT_NE(a.find("lofi.mix"), nullptr);
    EXPECT_EQ(*a.find("lofi.mix"), 0.25f);
    EXPECT_EQ(a.find("lofi"), nullptr);
    EXPECT_EQ(a.find("reverb.size"), nullptr);
}
