#include <gtest/gtest.h>

#include "app/app.h"
#include "model/history.h"

using namespace qd;

namespace {

ProjectState withBpm(float bpm) {
    ProjectState s;
    s.bpm = bpm;
    return s;
}

}  // namespace

TEST(History, KeepsTheNewest96Entries) {
    History h;
    for (int i = 0; i < 100; ++i) h.push("e", withBpm(float(i)), withBpm(float(i + 1)));
    EXPECT_EQ(h.entries.size(), 96u);
    EXPECT_EQ(h.cursor, 96);
    ProjectState s;
    int undone = 0;
    while (h.undo(s)) ++undone;
    EXPECT_EQ(undone, 96);
    EXPECT_EQ(s.bpm, 4.0f);  // the first four edits can no longer be undone
}

TEST(History, NewEditDropsTheRedoTail) {
    History h;
    for (int i = 0; i < 3; ++i) h.push("e", withBpm(float(i)), withBpm(float(i + 1)));
    ProjectState s;
    ASSERT_TRUE(h.undo(s));
    ASSERT_TRUE(h.undo(s));
    EXPECT_EQ(s.bpm, 1.0f);
    h.push("new", withBpm(1), withBpm(50));
    EXPECT_EQ(h.entries.size(), 2u);
    EXPECT_FALSE(h.redo(s));
    ASSERT_TRUE(h.undo(s));
    EXPECT_EQ(s.bpm, 1.0f);
    ASSERT_TRUE(h.redo(s));
    EXPECT_EQ(s.bpm, 50.0f);
}

TEST(History, EmptyHistoryRefusesBoth) {
    History h;
    ProjectState s;
    EXPECT_FALSE(h.undo(s));
    EXPECT_FALSE(h.redo(s));
}

TEST(AppUndo, UndoRestoresTempoLoopAndTimeSignature) {
    App app;
    app.project.addTrack("T");
    app.doChange("Set tempo", [&] {
        app.project.bpm = 90;
        app.project.tsNum = 3;
        app.project.loopStart = 1;
        app.project.loopEnd = 2;
    });
    app.undo();
    EXPECT_EQ(app.project.bpm, 120);
    EXPECT_EQ(app.project.loopStart, -1);
    EXPECT_EQ(app.project.tsNum, 4);
    EXPECT_EQ(app.statusText, "Undo");
    EXPECT_EQ(app.statusTime, 3.0f);
    app.redo();
    EXPECT_EQ(app.project.bpm, 90);
    EXPECT_EQ(app.project.tsNum, 3);
    EXPECT_EQ(app.statusText, "Redo");
}

TEST(AppUndo, NothingToDoOnlyToasts) {
    App app;
    app.undo();
    EXPECT_EQ(app.statusText, "Nothing to undo");
    app.redo();
    EXPECT_EQ(app.statusText, "Nothing to redo");
    EXPECT_TRUE(app.history.entries.empty());
}

TEST(AppUndo, ChangeThatAltersNothingStillMakesAStep) {
    App app;
    app.doChange("Nothing", [] {});
    EXPECT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries[0].label, "Nothing");
}

TEST(AppUndo, SelectionsLoseIdsThatUndoRemoves) {
    App app;
    int t = app.project.addTrack("M");
    app.project.trackById(t)->kind = kTrackMidi;
    Clip c;
    c.trackId = t;
    c.length = 1;
    int keep = app.project.addClip(c);
    int clipId = 0, noteId = 0;
    app.doChange("Add", [&] {
        clipId = app.project.addClip(c);
        noteId = app.project.addMidiNote(t, MidiNote{});
    });
    app.selectedClips = {keep, clipId};
    app.prSelection = {noteId};
    app.startedClips[clipId] = 0;
    app.undo();
    EXPECT_EQ(app.selectedClips, std::set<int>({keep}));
    EXPECT_TRUE(app.prSelection.empty());
    EXPECT_TRUE(app.startedClips.empty());
}

TEST(AppUndo, EndMidiEditRecordsLiveChangeAndForgetsStartedNotes) {
    App app;
    int t = app.project.addTrack("M");
    ProjectState before = app.project.captureState();
    app.project.trackById(t)->name = "Renamed live";
    app.startedNotes.insert(42);
    app.endMidiEdit("Move note", before);
    EXPECT_TRUE(app.startedNotes.empty());
    app.undo();
    EXPECT_EQ(app.project.trackById(t)->name, "M");
}
