// Clip settings, loop region, track order and names, and pool-sample commands.
#include <gtest/gtest.h>

#include "support/project_builders.h"

namespace {

struct ClipSettingCommands : ::testing::Test {
    qd::App app;
    int track = 0, sample = 0, clip = 0;
    void SetUp() override {
        app.canvas.snapEnabled = false;
        track = app.project.addTrack("A");
        sample = qdtest::addSample(app, "snare", 2.0);
        clip = qdtest::addClip(app, track, sample, {1, 2, 0, 2});
    }
    const qd::Clip& c() { return *app.project.clipById(clip); }
    std::string lastLabel() { return app.history.entries.empty() ? "" : app.history.entries.back().label; }
};

TEST_F(ClipSettingCommands, PitchAndPitchLock) {
    setClipPitch(app, clip, 12);
    EXPECT_NEAR(c().rate, 2.0f, 1e-6);
    EXPECT_TRUE(c().pitchLock);
    EXPECT_NEAR(c().length, 1.0f, 1e-6);
    EXPECT_EQ(lastLabel(), "Set pitch");
    app.project.clipById(clip)->length = 4;  // stretched while locked
    setPitchLock(app, clip, false);
    EXPECT_EQ(lastLabel(), "Unlock pitch");
    EXPECT_NEAR(c().rate, 0.5f, 1e-6);
    app.project.clipById(clip)->rate = 0.25f;
    setPitchLock(app, clip, true);
    EXPECT_EQ(lastLabel(), "Lock pitch");
    EXPECT_NEAR(c().length, 8.0f, 1e-5);
    app.project.clipById(clip)->length = 0;
    setPitchLock(app, clip, false);
    EXPECT_EQ(c().rate, 1.0f);
}

// Setters that clamp: the stored value for each request.
struct ClampCase {
    const char* what;
    float request, stored;
};
const ClampCase kClampCases[] = {
    {"gain", 7, 4}, {"gain", -1, 0}, {"gain", 1.5f, 1.5f}, {"curve", 9, 2}, {"curve", -3, 0}, {"curve", 1, 1},
};

TEST_F(ClipSettingCommands, GainAndFadeCurveAreClamped) {
    for (const ClampCase& k : kClampCases) {
        SCOPED_TRACE(std::string(k.what) + " " + std::to_string(k.request));
        if (std::string(k.what) == "gain") {
            setClipGain(app, clip, k.request);
            EXPECT_EQ(c().gain, k.stored);
            EXPECT_EQ(lastLabel(), "Set clip gain");
        } else {
            setClipFadeCurve(app, clip, int(k.request));
            EXPECT_EQ(c().fadeCurve, int(k.stored));
            EXPECT_EQ(lastLabel(), "Set fade curve");
        }
    }
}

TEST_F(ClipSettingCommands, ReverseColourAndNoteLabels) {
    setClipReverse(app, clip, true);
    EXPECT_TRUE(c().reversed);
    EXPECT_EQ(lastLabel(), "Reverse clip");
    setClipReverse(app, clip, false);
    EXPECT_EQ(lastLabel(), "Unreverse clip");

    size_t n = app.history.entries.size();
    setClipColor(app, clip, 0);  // already no colour: nothing recorded
    setClipNote(app, clip, "");
    EXPECT_EQ(app.history.entries.size(), n);
    setClipColor(app, clip, 0xFF43A047u);
    EXPECT_EQ(lastLabel(), "Set clip color");
    setClipColor(app, clip, 0);
    EXPECT_EQ(lastLabel(), "Clear clip color");
    setClipNote(app, clip, "kick - hit 3");
    EXPECT_EQ(c().note, "kick - hit 3");
    EXPECT_EQ(lastLabel(), "Set clip note");
}

TEST_F(ClipSettingCommands, SettersOnAMissingClipRecordNothing) {
    setClipPitch(app, 999, 1);
    setPitchLock(app, 999, true);
    setClipGain(app, 999, 1);
    setClipReverse(app, 999, true);
    setClipFadeCurve(app, 999, 1);
    setClipColor(app, 999, 5);
    setClipNote(app, 999, "x");
    EXPECT_TRUE(app.history.entries.empty());
}

// setLoopRegion(a, b): whether a region results and where.
struct LoopCase {
    float a, b;
    bool set;
    float start, end;
};
const LoopCase kLoopCases[] = {
    {-1, 0, false, -1, 0}, {2, 2.0005f, false, -1, 0}, {-3, 4, true, 0, 4}, {1, 1.5f, true, 1, 1.5f}, {-1, 0.001f, false, -1, 0},
};

TEST_F(ClipSettingCommands, LoopRegionRules) {
    for (const LoopCase& k : kLoopCases) {
        SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b));
        app.project.loopStart = 7;
        app.project.loopEnd = 8;
        app.project.loopEnabled = true;
        setLoopRegion(app, k.a, k.b);
        EXPECT_EQ(app.project.loopEnabled, k.set);
        EXPECT_EQ(app.project.loopStart, k.start);
        EXPECT_EQ(app.project.loopEnd, k.set ? k.end : 8.0f);  // clearing keeps the end
        EXPECT_EQ(lastLabel(), k.set ? "Set loop region" : "Clear loop region");
    }
}

TEST_F(ClipSettingCommands, ToggleLoopCreatesOneBarAtThePlayPosition) {
    app.playhead = 3;
    app.grid.bpm = 120;
    app.grid.beatsPerBar = 4;
    toggleLoop(app);
    EXPECT_EQ(lastLabel(), "Enable loop");
    EXPECT_EQ(app.project.loopStart, 3.0f);
    EXPECT_EQ(app.project.loopEnd, 5.0f);
    EXPECT_TRUE(app.project.loopEnabled);
    app.playhead = 10;
    toggleLoop(app);
    EXPECT_EQ(lastLabel(), "Disable loop");
    EXPECT_FALSE(app.project.loopEnabled);
    toggleLoop(app);
    EXPECT_EQ(lastLabel(), "Enable loop");
    EXPECT_TRUE(app.project.loopEnabled);
    EXPECT_EQ(app.project.loopStart, 3.0f);  // an existing region is only switched
}

// moveTrackTo on tracks T0..T3: the resulting order.
struct MoveCase {
    int from, to;
    const char* order;
};
const MoveCase kMoveCases[] = {
    {0, 3, "T1 T2 T0 T3 "}, {3, 0, "T3 T0 T1 T2 "}, {1, 2, "T0 T1 T2 T3 "}, {2, 1, "T0 T2 T1 T3 "},
    {1, 1, "T0 T1 T2 T3 "}, {0, 4, "T0 T1 T2 T3 "}, {0, -1, "T0 T1 T2 T3 "},
};

TEST(TrackCommands, MoveTrackToLandsBeforeTheTrackAtTheIndex) {
    for (const MoveCase& k : kMoveCases) {
        SCOPED_TRACE(std::to_string(k.from) + " -> " + std::to_string(k.to));
        qd::App app;
        qdtest::addTracks(app, 4);
        bool inRange = k.to >= 0 && k.to < 4;
        moveTrackTo(app, app.project.tracks[size_t(k.from)].id, k.to);
        std::string order;
        for (const auto& t : app.project.tracks) order += t.name + " ";
        EXPECT_EQ(order, k.order);
        EXPECT_EQ(app.history.entries.size(), inRange ? 1u : 0u);
    }
}

TEST(TrackCommands, RenameTrackIgnoresEmptyNames) {
    qd::App app;
    int t = app.project.addTrack("Bass");
    renameTrack(app, t, "Sub");
    EXPECT_EQ(app.project.trackById(t)->name, "Sub");
    renameTrack(app, t, "");
    EXPECT_EQ(app.project.trackById(t)->name, "Sub");
    EXPECT_EQ(app.history.entries.back().label, "Rename track");
}

TEST(TrackCommands, QueriesAndSelectionHelpers) {
    qd::App app;
    EXPECT_EQ(selectedTrackIndex(app), -1);
    int a = app.project.addTrack("A");
    int b = app.project.addTrack("B");
    int s = qdtest::addSample(app, "s", 1);
    EXPECT_EQ(sampleById(app, s), 0);
    EXPECT_EQ(sampleById(app, 12345), -1);
    EXPECT_EQ(trackIndexFromId(app, b), 1);
    EXPECT_EQ(trackIndexFromId(app, 12345), -1);
    int c1 = qdtest::addClip(app, b, s, {2, 1, 0, 1});
    qdtest::addClip(app, b, s, {0.5f, 0.5f, 0, 0.5f});
    EXPECT_EQ(trackEnd(app, *app.project.trackById(b)), 3.0f);
    EXPECT_EQ(trackEnd(app, *app.project.trackById(a)), 0.0f);
    EXPECT_EQ(selectedTrackIndex(app), 0);
    app.canvas.hoverTrack = 1;
    EXPECT_EQ(selectedTrackIndex(app), 1);
    app.canvas.hoverTrack = 7;
    EXPECT_EQ(selectedTrackIndex(app), 0);
    setClipSelection(app, c1);
    EXPECT_EQ(app.selectedClips, (std::set<int>{c1}));
    EXPECT_EQ(selectedTrackIndex(app), 1);
    setClipSelection(app, 12345);
    EXPECT_TRUE(app.selectedClips.empty());
}

// ---- pool samples ----------------------------------------------------------------------------

TEST_F(ClipSettingCommands, InsertSampleAtAddsAClipOfTheWholeSample) {
    app.project.sampleById(sample)->fadeInDefault = 0.1f;
    app.project.sampleById(sample)->fadeOutDefault = 5;
    int id = insertSampleAt(app, sample, track, -2.0);
    ASSERT_GT(id, 0);
    const qd::Clip& n = *app.project.clipById(id);
    EXPECT_EQ(n.start, 0.0f);
    EXPECT_EQ(n.length, 2.0f);
    EXPECT_EQ(n.srcStart, 0.0f);
    EXPECT_EQ(n.srcEnd, 2.0f);
    EXPECT_EQ(n.rate, 1.0f);
    EXPECT_EQ(n.fadeIn, 0.1f);
    EXPECT_EQ(n.fadeOut, 2.0f);
    EXPECT_EQ(n.name, "snare");
    EXPECT_EQ(app.project.trackById(track)->clipIds.back(), id);
    EXPECT_EQ(lastLabel(), "Insert clip from sample");

    int empty = qdtest::addSample(app, "empty", 0);
    EXPECT_EQ(insertSampleAt(app, empty, track, 0), -1);
    EXPECT_EQ(insertSampleAt(app, 999, track, 0), -1);
    size_t clips = app.project.clips.size();
    EXPECT_EQ(insertSampleAt(app, sample, 999, 0), -1);  // no such track: no orphan clip
    EXPECT_EQ(app.project.clips.size(), clips);
}

TEST_F(ClipSettingCommands, ImportClipsAtStretchesToTheLength) {
    app.project.sampleById(sample)->fadeInDefault = 3;
    EXPECT_EQ(importClipsAt(app, 999, 0, 0, 1), 0);
    EXPECT_EQ(importClipsAt(app, sample, 0, 5, 1.0f), 1);
    const qd::Clip& n = app.project.clips.back();
    EXPECT_EQ(n.trackId, track);
    EXPECT_EQ(n.start, 5.0f);
    EXPECT_EQ(n.length, 1.0f);
    EXPECT_EQ(n.rate, 2.0f);
    EXPECT_EQ(n.srcEnd, 2.0f);
    EXPECT_EQ(n.fadeIn, 1.0f);
    EXPECT_EQ(app.selectedClips, (std::set<int>{n.id}));
    EXPECT_EQ(lastLabel(), "Add clip");
    // An unusable index makes a track named after the sample; no length means the whole sample.
    EXPECT_EQ(importClipsAt(app, sample, 9, 0, 0), 1);
    EXPECT_EQ(app.project.tracks.back().name, "snare");
    EXPECT_EQ(app.project.clips.back().trackId, app.project.tracks.back().id);
    EXPECT_EQ(app.project.clips.back().length, 2.0f);
    EXPECT_EQ(app.project.clips.back().rate, 1.0f);
}

TEST_F(ClipSettingCommands, DeleteSampleRemovesItsClipsAndReportsThem) {
    int other = qdtest::addSample(app, "other", 1);
    int keep = qdtest::addClip(app, track, other, {5, 1, 0, 1});
    qdtest::addClip(app, track, sample, {4, 1, 0, 1});
    app.startedClips[clip] = 1.0;
    app.startedNotes.insert(42);
    deleteSample(app, sample);
    EXPECT_FALSE(app.project.sampleById(sample));
    EXPECT_EQ(app.project.clips.size(), 1u);
    EXPECT_EQ(app.project.trackById(track)->clipIds, (std::vector<int>{keep}));
    EXPECT_EQ(app.statusText, "Sample deleted (removed 2 clip(s))");
    EXPECT_EQ(lastLabel(), "Delete sample");
    EXPECT_TRUE(app.startedClips.empty());
    EXPECT_TRUE(app.startedNotes.empty());
    size_t n = app.history.entries.size();
    deleteSample(app, sample);  // already gone
    EXPECT_EQ(app.history.entries.size(), n);
}

TEST_F(ClipSettingCommands, SampleNameColourAndDefaultFades) {
    renameSample(app, sample, "");
    EXPECT_EQ(app.project.sampleById(sample)->name, "snare");
    renameSample(app, sample, "rim");
    EXPECT_EQ(app.project.sampleById(sample)->name, "rim");
    EXPECT_EQ(lastLabel(), "Rename sample");
    setSampleColor(app, sample, 0xFF0000FFu);
    EXPECT_EQ(app.project.sampleById(sample)->color, 0xFF0000FFu);
    EXPECT_EQ(lastLabel(), "Set sample color");
    setSampleFades(app, sample, -1, 0.08f);
    EXPECT_EQ(app.project.sampleById(sample)->fadeInDefault, 0.0f);
    EXPECT_EQ(app.project.sampleById(sample)->fadeOutDefault, 0.08f);
    EXPECT_EQ(lastLabel(), "Set sample default fades");
    // The pool is in the undo snapshot: each undo takes one setting back.
    app.undo();
    EXPECT_EQ(app.project.sampleById(sample)->fadeOutDefault, 0.0f);
    EXPECT_EQ(app.project.sampleById(sample)->color, 0xFF0000FFu);
    app.undo();
    EXPECT_EQ(app.project.sampleById(sample)->color, 0u);
    EXPECT_EQ(app.project.sampleById(sample)->name, "rim");
}

}  // namespace
