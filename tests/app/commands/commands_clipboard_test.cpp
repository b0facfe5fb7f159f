// Copy, paste, duplicate and delete of clips and pattern instances, and the sample paste.
#include <gtest/gtest.h>

#include "support/project_builders.h"

namespace {

// Snap is off so paste times land exactly where given. Source and Sink are added in that order, so
// in pasteAt's lane argument 0 is Source and 1 is Sink, and -1 means no lane; the pooled sample is
// 2.0 s long.
struct ClipboardCommands : ::testing::Test {
    qd::App app;
    int source = 0, sink = 0, sample = 0;
    void SetUp() override {
        app.canvas.snapEnabled = false;
        source = app.project.addTrack("Source");
        sink = app.project.addTrack("Sink");
        sample = qdtest::addSample(app, "kick", 2.0);
    }
    // Each call adds a new MIDI track holding one pattern instance, one bar long, at the given
    // time, and returns the instance's id from addMidiClip.
    int midiTrackWithInstance(float start) {
        int t = app.project.addTrack("Pat");
        app.project.trackById(t)->kind = qd::kTrackMidi;
        qd::MidiPatternClip m;
        m.trackId = t;
        m.start = start;
        m.lengthBars = 1;
        return app.project.addMidiClip(m);
    }
};

TEST_F(ClipboardCommands, SamplePasteAtAnOccupiedTimeStartsAfterTheClip) {
    // ClipSpec fields run start, length, srcStart, srcEnd, so this clip covers 1..3 on Sink.
    qdtest::addClip(app, sink, sample, {1, 2, 0, 2});
    app.sampleClipboard = sample;
    // The cursor at 1.5 falls inside the 1..3 clip, so the sample goes in at 3, that clip's end,
    // with its full 2 s length. The new clip becomes the only selection and the status explains
    // why it moved.
    pasteAt(app, 1.5f, 1, false);
    auto clips = qdtest::clipsOn(app, sink);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NEAR(clips[1].start, 3.0f, 1e-6);
    EXPECT_NEAR(clips[1].length, 2.0f, 1e-6);
    EXPECT_EQ(app.selectedClips, (std::set<int>{clips[1].id}));
    EXPECT_EQ(app.statusText, "Sample placed after the clip already at the cursor");
    EXPECT_EQ(app.history.entries.back().label, "Insert clip from sample");
}

TEST_F(ClipboardCommands, SamplePasteTargetsAndMissingSample) {
    int midi = app.project.addTrack("Midi");
    app.project.trackById(midi)->kind = qd::kTrackMidi;
    app.sampleClipboard = sample;
    // Lane 2 is the MIDI track, so the sample goes to Source, the first audio track; the time -1
    // becomes 0. A placement that did not move leaves statusText empty.
    pasteAt(app, -1.0f, 2, false);  // a MIDI lane falls back to the first audio track; time clamps at 0
    auto clips = qdtest::clipsOn(app, source);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].start, 0.0f);
    EXPECT_TRUE(app.statusText.empty());

    app.project.removeTrack(source);
    app.project.removeTrack(sink);
    // The last argument decides whether a track may be created; with false and no audio track
    // left, nothing is placed.
    pasteAt(app, 0, -1, false);  // no audio track and no track creation: nothing
    EXPECT_EQ(app.project.clips.size(), 0u);
    // With track creation allowed, a track named "Paste" is added next to the MIDI track, which
    // makes two tracks, and the sample lands on it.
    pasteAt(app, 0, -1, true);
    ASSERT_EQ(app.project.tracks.size(), 2u);
    EXPECT_EQ(app.project.tracks.back().name, "Paste");
    EXPECT_EQ(app.project.clips.size(), 1u);

    // A clipboard id not found in the pool is reset to 0 and no clip is placed.
    app.sampleClipboard = 999;  // gone from the pool
    pasteAt(app, 0, -1, true);
    EXPECT_EQ(app.sampleClipboard, 0);
    EXPECT_EQ(app.project.clips.size(), 1u);
}

TEST_F(ClipboardCommands, PastePrefersTheSourceTrackAndLandsAtTheCursor) {
    // With lane -1 the copy goes back to the track it was copied from, at the cursor time 4, under
    // a new id that becomes the only selection.
    int id = qdtest::addClip(app, source, sample, {1, 2, 0, 2});
    app.selectedClips = {id};
    copySelection(app);
    EXPECT_EQ(app.statusText, "Copied 1 audio / 0 pattern clip(s)");
    pasteAt(app, 4.0f, -1, false);
    ASSERT_EQ(app.project.clips.size(), 2u);
    const qd::Clip& pasted = app.project.clips.back();
    EXPECT_EQ(pasted.trackId, source);
    EXPECT_NEAR(pasted.start, 4.0f, 1e-6);
    EXPECT_NE(pasted.id, id);
    EXPECT_EQ(app.selectedClips, (std::set<int>{pasted.id}));
    EXPECT_EQ(app.history.entries.back().label, "Paste clips");
    // Independent: moving the copy leaves the original where it was.
    app.project.clipById(pasted.id)->start = 9;
    EXPECT_NEAR(app.project.clipById(id)->start, 1.0f, 1e-6);
}

// The paste time anchors clip a, and b keeps its offset of -1 before it. At T = 2.5 the block
// 1.5..3.5 would overlap both Sink clips, and the first start clear of 3.4..4 gives b 4 and a 5.
TEST_F(ClipboardCommands, ClipPasteMovesPastOccupyingClipsKeepingTheBlockShape) {
    int a = qdtest::addClip(app, source, sample, {10, 1, 0, 1});
    int b = qdtest::addClip(app, source, sample, {9, 0.5f, 0, 0.5f});  // starts before the first copied clip
    app.selectedClips = {a, b};
    copySelection(app);
    // Sink holds 2..3 and 3.4..4: the block spans T - 1 .. T + 1, so it needs T >= 5.
    qdtest::addClip(app, sink, sample, {2, 1, 0, 1});
    qdtest::addClip(app, sink, sample, {3.4f, 0.6f, 0, 0.6f});
    pasteAt(app, 2.5f, 1, false);
    auto clips = qdtest::clipsOn(app, sink);
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_NEAR(clips[2].start, 4.0f, 1e-5);  // b at T - 1
    EXPECT_NEAR(clips[3].start, 5.0f, 1e-5);  // a at T
    EXPECT_EQ(app.statusText, "Pasted sample placed after the clip already at the cursor");
}

// Lane 2 is a MIDI track: without track creation no clip is placed, yet a history step is still
// recorded and the selection ends up empty.
TEST_F(ClipboardCommands, PasteOnAMidiLaneCreatesAPasteTrackOnlyWhenAsked) {
    int id = qdtest::addClip(app, source, sample, {0, 1, 0, 1});
    int midi = app.project.addTrack("Midi");
    app.project.trackById(midi)->kind = qd::kTrackMidi;
    app.selectedClips = {id};
    copySelection(app);
    pasteAt(app, 1, 2, false);
    EXPECT_EQ(app.project.clips.size(), 1u);
    EXPECT_EQ(app.history.entries.size(), 1u);  // the step is recorded all the same
    EXPECT_TRUE(app.selectedClips.empty());
    pasteAt(app, 1, 2, true);
    ASSERT_EQ(app.project.tracks.back().name, "Paste");
    EXPECT_EQ(app.project.clips.back().trackId, app.project.tracks.back().id);
}

// Instances at 4 and 6 keep their 2 s spacing from the earliest one, so a paste at 10 puts them at
// 10 and 12, each on the same track as its original. The selection holds all three pasted items,
// and the history label names patterns because instances were included.
TEST_F(ClipboardCommands, PatternInstancesPasteRelativeToTheEarliest) {
    int p1 = midiTrackWithInstance(4);
    int p2 = midiTrackWithInstance(6);
    int clip = qdtest::addClip(app, source, sample, {1, 1, 0, 1});
    app.selectedClips = {p1, p2, clip};
    copySelection(app);
    EXPECT_EQ(app.statusText, "Copied 1 audio / 2 pattern clip(s)");
    pasteAt(app, 10, -1, true);
    EXPECT_EQ(app.history.entries.back().label, "Paste clips and patterns");
    ASSERT_EQ(app.project.midiClips.size(), 4u);
    EXPECT_NEAR(app.project.midiClips[2].start, 10.0f, 1e-6);
    EXPECT_NEAR(app.project.midiClips[3].start, 12.0f, 1e-6);
    EXPECT_EQ(app.project.midiClips[2].trackId, app.project.midiClips[0].trackId);
    EXPECT_EQ(app.selectedClips.size(), 3u);
    EXPECT_TRUE(app.selectedClips.count(app.project.midiClips[3].id));

    // Pasting before the start clamps instances at 0; with no audio clips only they are selected.
    app.selectedClips = {p1, p2};
    copySelection(app);
    // Clamping applies to each instance on its own: the offsets -1 and +1 from the cursor give -1
    // and 1, and only the first is moved to 0.
    pasteAt(app, -1, -1, true);
    EXPECT_EQ(app.project.midiClips[4].start, 0.0f);
    EXPECT_NEAR(app.project.midiClips[5].start, 1.0f, 1e-6);
    EXPECT_EQ(app.selectedClips, (std::set<int>{app.project.midiClips[4].id, app.project.midiClips[5].id}));
}

TEST_F(ClipboardCommands, PasteSnapsWhenSnapIsOn) {
    int id = qdtest::addClip(app, source, sample, {0, 1, 0, 1});
    app.selectedClips = {id};
    copySelection(app);
    app.canvas.snapEnabled = true;
    // The cursor at 4.3 lies between the 4.0 and 4.5 grid lines and snaps to 4.5, the nearer one.
    app.grid.unit = 2;  // beats of 0.5 s at 120 bpm
    pasteAt(app, 4.3f, 0, false);
    EXPECT_NEAR(app.project.clips.back().start, 4.5f, 1e-6);
}

// Copying with nothing selected empties the MIDI note clipboard and the clip clipboard but leaves
// the sample clipboard as it was, and it still reports zero counts.
TEST_F(ClipboardCommands, CopyEmptiesTheMidiClipboardAndKeepsTheSampleClipboard) {
    app.midiClipboard.push_back(qd::MidiNote{});
    app.sampleClipboard = sample;
    copySelection(app);
    EXPECT_TRUE(app.midiClipboard.empty());
    EXPECT_TRUE(app.clipClipboard.empty());
    EXPECT_EQ(app.sampleClipboard, sample);
    EXPECT_EQ(app.statusText, "Copied 0 audio / 0 pattern clip(s)");
}

// Each copy starts at its original's end on the same track: the clip at 1 with length 0.5 gives
// 1.5, and the instance at 2 gives 2 plus the pattern length. The selection then holds only the
// copies.
TEST_F(ClipboardCommands, DuplicatePlacesCopiesRightAfterTheOriginals) {
    int a = qdtest::addClip(app, source, sample, {1, 0.5f, 0, 0.5f});
    int p = midiTrackWithInstance(2);
    float patLen = app.project.midiClipById(p)->length;
    duplicateSelection(app);  // empty selection: nothing
    EXPECT_TRUE(app.history.entries.empty());
    app.selectedClips = {a, p};
    duplicateSelection(app);
    EXPECT_EQ(app.history.entries.back().label, "Duplicate clips");
    ASSERT_EQ(app.project.clips.size(), 2u);
    EXPECT_NEAR(app.project.clips[1].start, 1.5f, 1e-6);
    EXPECT_EQ(app.project.clips[1].trackId, source);
    ASSERT_EQ(app.project.midiClips.size(), 2u);
    EXPECT_NEAR(app.project.midiClips[1].start, 2 + patLen, 1e-5);
    EXPECT_EQ(app.selectedClips, (std::set<int>{app.project.clips[1].id, app.project.midiClips[1].id}));
}

// A cut fills the clip and pattern clipboards, then deletes the items under the "Delete clips"
// label and takes the clip off the track's clipIds. A second cut with nothing selected empties
// both clipboards and records no step.
TEST_F(ClipboardCommands, CutCopiesThenDeletesClipsAndInstances) {
    int a = qdtest::addClip(app, source, sample, {1, 0.5f, 0, 0.5f});
    int keep = qdtest::addClip(app, source, sample, {3, 0.5f, 0, 0.5f});
    int p = midiTrackWithInstance(2);
    app.selectedClips = {a, p};
    cutSelection(app);
    EXPECT_EQ(app.history.entries.back().label, "Delete clips");
    EXPECT_EQ(app.clipClipboard.size(), 1u);
    EXPECT_EQ(app.patternClipboard.size(), 1u);
    EXPECT_FALSE(app.project.clipById(a));
    EXPECT_FALSE(app.project.midiClipById(p));
    EXPECT_TRUE(app.project.clipById(keep));
    EXPECT_EQ(app.project.trackById(source)->clipIds, (std::vector<int>{keep}));
    EXPECT_TRUE(app.selectedClips.empty());
    cutSelection(app);  // nothing selected: copies (empties the clipboards) and records nothing
    EXPECT_EQ(app.history.entries.size(), 1u);
    EXPECT_TRUE(app.clipClipboard.empty());
}

}  // namespace
