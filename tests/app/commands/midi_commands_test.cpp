// MIDI tracks, pattern instances, notes, and note copy/paste through an arrangement range.
#include <gtest/gtest.h>

#include "support/project_builders.h"

namespace {

struct MidiCommands : ::testing::Test {
    qd::App app;
    int track = 0;
    void SetUp() override {
        app.canvas.snapEnabled = false;
        track = addMidiTrack(app, "Lead");
    }
    std::string lastLabel() { return app.history.entries.empty() ? "" : app.history.entries.back().label; }
    const qd::Track& t() { return *app.project.trackById(track); }
};

TEST_F(MidiCommands, AddMidiTrackMakesAMidiTrackWithOneFourBarInstance) {
    const qd::Track& tr = t();
    EXPECT_EQ(tr.kind, qd::kTrackMidi);
    EXPECT_EQ(tr.instrument, "Dazar");
    EXPECT_EQ(tr.name, "Lead");
    ASSERT_EQ(app.project.midiClips.size(), 1u);
    const qd::MidiPatternClip& m = app.project.midiClips[0];
    EXPECT_EQ(m.trackId, track);
    EXPECT_EQ(m.start, 0.0f);
    EXPECT_NEAR(m.length, 8.0f, 1e-5);  // four bars of 4/4 at 120 bpm
    EXPECT_NEAR(m.lengthBars, 4.0f, 1e-5);
    EXPECT_EQ(app.selectedPatternClip, m.id);
    EXPECT_EQ(app.selectedMidiTrack, track);
    EXPECT_EQ(lastLabel(), "New MIDI track");
    int synth = addMidiTrack(app, "");
    EXPECT_EQ(app.project.trackById(synth)->name, "Synth");
}

TEST_F(MidiCommands, PatternInstancesAreIndependentAndCoverTheNotes) {
    addPianoNote(app, track, 60, 9.5f, 1.0f, 0.8f);  // ends after four bars
    qd::AutomationLane lane;
    lane.points = {{0, 0.2f}, {12, 0.9f}};
    app.project.trackById(track)->automation.push_back(lane);
    int first = app.project.midiClips[0].id;
    int second = addMidiPatternInstance(app, track, 8);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(lastLabel(), "Add pattern instance");
    EXPECT_NEAR(app.project.midiClipById(second)->length, 12.0f, 1e-5);
    EXPECT_NEAR(app.project.midiClipById(second)->lengthBars, 6.0f, 1e-5);  // the bar count follows the length
    app.project.midiClipById(second)->start = 9;
    EXPECT_EQ(app.project.midiClipById(first)->start, 0.0f);
    int third = addMidiPatternInstance(app, track, -3);
    EXPECT_EQ(app.project.midiClipById(third)->start, 0.0f);
    int audio = app.project.addTrack("Audio");
    size_t n = app.history.entries.size();
    EXPECT_EQ(addMidiPatternInstance(app, audio, 0), 0);
    EXPECT_EQ(addMidiPatternInstance(app, 999, 0), 0);
    EXPECT_EQ(app.history.entries.size(), n);
}

TEST_F(MidiCommands, InstancesKeepTheirBarCountsThroughATempoChange) {
    int note = addPianoNote(app, track, 60, 0.5f, 0.25f, 0.8f);
    int later = addMidiPatternInstance(app, track, 8);
    setTempo(app, 60);
    const qd::MidiPatternClip& first = app.project.midiClips[0];
    const qd::MidiPatternClip& second = *app.project.midiClipById(later);
    EXPECT_NEAR(first.length, 16.0f, 1e-4);  // 4 bars of 4 s
    EXPECT_NEAR(second.start, 16.0f, 1e-4);
    EXPECT_NEAR(second.length, 16.0f, 1e-4);
    EXPECT_NEAR(t().noteById(note)->start, 1.0f, 1e-5);
    setTempo(app, 120);
    EXPECT_NEAR(app.project.midiClipById(later)->start, 8.0f, 1e-4);
    EXPECT_NEAR(app.project.midiClips[0].length, 8.0f, 1e-4);
    EXPECT_NEAR(t().noteById(note)->start, 0.5f, 1e-4);
    EXPECT_NEAR(t().noteById(note)->length, 0.25f, 1e-4);
}

TEST_F(MidiCommands, SongLanesKeepTheirPlaceInBarsThroughATempoChange) {
    const int audio = app.project.addTrack("Audio");
    for (int id : {track, audio}) {
        qd::ParamLane lane;
        lane.param = "volume";
        lane.points = {{2.0f, 0.5f, qd::kCurveLinear}, {6.0f, 1.0f, qd::kCurveHold}};
        app.project.trackById(id)->lanes.push_back(lane);
    }
    setTempo(app, 60);  // every second of the song at 120 bpm is two now
    for (int id : {track, audio}) {
        const qd::ParamLane& lane = app.project.trackById(id)->lanes.front();
        EXPECT_NEAR(lane.points[0].t, 4.0f, 1e-4);
        EXPECT_NEAR(lane.points[1].t, 12.0f, 1e-4);
        EXPECT_EQ(lane.points[1].v, 1.0f);
        EXPECT_EQ(lane.points[1].curve, qd::kCurveHold);
    }
}

// addPianoNote clamping: requested values and what is stored.
struct NoteCase {
    int pitch;
    float length, velocity;
    int storedPitch;
    float storedLength, storedVelocity;
};
const NoteCase kNoteCases[] = {
    {200, 0.5f, 0.5f, 127, 0.5f, 0.5f}, {-4, 0, 0, 0, 0.05f, 0.05f},
    {60, 0.01f, 3, 60, 0.05f, 1},       {64, 2, 0.049f, 64, 2, 0.05f},
};

TEST_F(MidiCommands, AddPianoNoteClampsAndSelectsTheNote) {
    for (const NoteCase& k : kNoteCases) {
        SCOPED_TRACE(k.pitch);
        int id = addPianoNote(app, track, k.pitch, 1.5f, k.length, k.velocity);
        ASSERT_GT(id, 0);
        const qd::MidiNote& n = *t().noteById(id);
        EXPECT_EQ(n.pitch, k.storedPitch);
        EXPECT_EQ(n.length, k.storedLength);
        EXPECT_EQ(n.velocity, k.storedVelocity);
        EXPECT_EQ(n.start, 1.5f);
        EXPECT_EQ(app.prSelection, (std::set<int>{id}));
        EXPECT_EQ(lastLabel(), "Add note");
    }
    int audio = app.project.addTrack("Audio");
    EXPECT_EQ(addPianoNote(app, audio, 60, 0, 1, 1), 0);
    EXPECT_EQ(addPianoNote(app, 999, 60, 0, 1, 1), 0);
}

TEST_F(MidiCommands, LiveNoteEditsChangeTheModelWithoutAStep) {
    int id = addPianoNote(app, track, 60, 0.5f, 0.25f, 0.8f);
    size_t n = app.history.entries.size();
    qd::ProjectState before = app.project.captureState();
    app.startedNotes.insert(7);
    movePianoNote(app, track, id, -0.25f, 130);
    EXPECT_TRUE(app.startedNotes.empty());
    setPianoVelocity(app, track, id, 0.01f);
    setPianoNoteLen(app, track, id, 0.0f);
    const qd::MidiNote& note = *t().noteById(id);
    EXPECT_EQ(note.start, -0.25f);
    EXPECT_EQ(note.pitch, 127);
    EXPECT_EQ(note.velocity, 0.05f);
    EXPECT_EQ(note.length, 0.05f);
    setPianoVelocity(app, track, id, 5);
    EXPECT_EQ(t().noteById(id)->velocity, 1.0f);
    EXPECT_EQ(app.history.entries.size(), n);
    movePianoNote(app, track, 999, 1, 1);  // missing note: nothing
    app.endMidiEdit("Move note", std::move(before));
    EXPECT_EQ(lastLabel(), "Move note");
    app.undo();
    EXPECT_EQ(t().noteById(id)->start, 0.5f);
    EXPECT_EQ(t().noteById(id)->pitch, 60);
}

TEST_F(MidiCommands, DeletePianoNotesWithTheSelectionItself) {
    int a = addPianoNote(app, track, 60, 0, 0.25f, 0.8f);
    int b = addPianoNote(app, track, 62, 0.5f, 0.25f, 0.8f);
    int c = addPianoNote(app, track, 64, 1, 0.25f, 0.8f);
    app.prSelection = {a, c};
    deletePianoNotes(app, track, app.prSelection);
    EXPECT_TRUE(app.prSelection.empty());
    ASSERT_EQ(t().notes.size(), 1u);
    EXPECT_EQ(t().notes[0].id, b);
    EXPECT_EQ(lastLabel(), "Delete notes");
    size_t n = app.history.entries.size();
    deletePianoNotes(app, track, {});
    EXPECT_EQ(app.history.entries.size(), n);
}

TEST_F(MidiCommands, DuplicateMidiTrackGivesFreshNoteIds) {
    int a = addPianoNote(app, track, 60, 0.125f, 0.25f, 0.8f);
    int b = addPianoNote(app, track, 64, 0.5f, 0.25f, 0.7f);
    setTrackTranspose(app, track, 7);
    setTrackGain(app, track, 0.7f);
    std::string sourceBefore = qdtest::dump(app.project);
    int copy = duplicateMidiTrack(app, track);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(lastLabel(), "Duplicate pattern");
    const qd::Track& d = *app.project.trackById(copy);
    EXPECT_EQ(d.name, "Lead copy");
    EXPECT_EQ(d.transpose, 7);
    EXPECT_EQ(d.gain, 0.7f);
    EXPECT_EQ(trackIndexFromId(app, copy), int(app.project.tracks.size()) - 1);
    ASSERT_EQ(d.notes.size(), 2u);
    std::set<int> ids{a, b, copy, d.notes[0].id, d.notes[1].id};
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(d.notes[0].start, 0.125f);
    EXPECT_EQ(d.notes[1].pitch, 64);
    const qd::MidiPatternClip& inst = app.project.midiClips.back();
    EXPECT_EQ(inst.trackId, copy);
    EXPECT_EQ(app.selectedPatternClip, inst.id);
    EXPECT_NE(app.selectedMidiTrack, copy);  // only the instance is selected
    // The source is untouched: undoing the copy gives back exactly the earlier project.
    app.undo();
    EXPECT_EQ(qdtest::dump(app.project), sourceBefore);
    EXPECT_EQ(duplicateMidiTrack(app, app.project.addTrack("Audio")), 0);
}

TEST_F(MidiCommands, RemoveMidiTrackMovesThePianoRollToTheNextMidiTrack) {
    int audio = app.project.addTrack("Audio");
    int other = addMidiTrack(app, "Bass");
    app.selectedMidiTrack = track;
    app.prSelection = {addPianoNote(app, other, 60, 0, 1, 1)};
    removeMidiTrack(app, audio);  // not MIDI: nothing
    EXPECT_TRUE(app.project.trackById(audio));
    removeMidiTrack(app, track);
    EXPECT_EQ(lastLabel(), "Delete pattern");
    EXPECT_FALSE(app.project.trackById(track));
    EXPECT_EQ(app.project.midiClips.size(), 1u);  // its instance went with it
    EXPECT_EQ(app.selectedMidiTrack, other);
    EXPECT_TRUE(app.prSelection.empty());
    removeMidiTrack(app, other);
    EXPECT_EQ(app.selectedMidiTrack, 0);
}

TEST_F(MidiCommands, TrackSettings) {
    int audio = app.project.addTrack("Audio");
    setTrackInstrument(app, track, "Studio", 5);
    EXPECT_EQ(t().instrument, "Studio");
    EXPECT_EQ(t().program, 5);
    EXPECT_EQ(lastLabel(), "Set instrument");
    setTrackTranspose(app, track, -30);
    EXPECT_EQ(t().transpose, -30);
    EXPECT_EQ(lastLabel(), "Set transpose");
    const float values[] = {0.42f, 1.5f, -1, 0.3f};
    const float stored[] = {0.42f, 1, 0, 0.3f};
    for (int i = 0; i < 4; ++i) setTrackSynthParam(app, track, i == 3 ? 17 : i, values[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t().synth[i], stored[i]) << i;
    EXPECT_EQ(lastLabel(), "Synth param");
    size_t n = app.history.entries.size();
    setTrackInstrument(app, audio, "Studio", 1);
    setTrackTranspose(app, audio, 3);
    setTrackSynthParam(app, audio, 0, 1);
    EXPECT_EQ(app.history.entries.size(), n);
    setTrackGain(app, audio, 3);  // any kind of track
    EXPECT_EQ(app.project.trackById(audio)->gain, 1.6f);
    EXPECT_EQ(lastLabel(), "Track volume");
    setTrackGain(app, track, -1);
    EXPECT_EQ(t().gain, 0.0f);
    setTrackMute(app, audio, true);
    EXPECT_TRUE(app.project.trackById(audio)->mute);
    EXPECT_EQ(lastLabel(), "Mute track");
}

// ---- copy and paste of notes through an arrangement range ------------------------------------

struct MidiRangeCopy : MidiCommands {
    int first = 0, second = 0;
    void SetUp() override {
        MidiCommands::SetUp();
        first = addPianoNote(app, track, 60, 0.125f, 0.25f, 0.8f);
        second = addPianoNote(app, track, 64, 0.5f, 0.25f, 0.7f);
        app.rangeActive = true;
        app.rangeTrackId = track;
        app.rangeStart = 0;
        app.rangeEnd = 1;
        app.prSelection = {first};
    }
};

TEST_F(MidiRangeCopy, OneNoteRangePastesAtTheRangeOffset) {
    app.clipClipboard.push_back(qd::Clip{});
    copyArrangementMidiSelection(app);
    EXPECT_EQ(app.statusText, "MIDI pattern copied");
    ASSERT_EQ(app.midiClipboard.size(), 1u);
    EXPECT_EQ(app.midiClipboard[0].id, 0);
    EXPECT_NEAR(app.midiClipboard[0].start, 0.125f, 1e-6);
    EXPECT_TRUE(app.clipClipboard.empty());
    EXPECT_EQ(app.history.entries.size(), 3u);  // the track and two notes; copying is not an edit

    app.pianoRoll.open = false;
    pasteArrangementMidi(app, 1.0f);
    EXPECT_EQ(lastLabel(), "Paste MIDI pattern");
    ASSERT_EQ(t().notes.size(), 3u);
    const qd::MidiNote& pasted = t().notes.back();
    EXPECT_NEAR(pasted.start, 1.125f, 1e-6);
    EXPECT_EQ(pasted.pitch, 60);
    EXPECT_EQ(app.prSelection, (std::set<int>{pasted.id}));
    EXPECT_EQ(app.selectedMidiTrack, track);
    EXPECT_TRUE(app.pianoRoll.open);
    EXPECT_TRUE(app.pianoRoll.focusRequest);
    EXPECT_EQ(app.statusText, "MIDI pattern pasted at selected range");
}

TEST_F(MidiRangeCopy, OffsetsFollowTheCurrentInstance) {
    int later = addMidiPatternInstance(app, track, 8);
    app.selectedPatternClip = later;
    app.rangeStart = 8.5f;  // 0.5 s into the instance at 8
    app.prSelection = {second};
    copyArrangementMidiSelection(app);
    ASSERT_EQ(app.midiClipboard.size(), 1u);
    EXPECT_NEAR(app.midiClipboard[0].start, 0.0f, 1e-6);
    pasteArrangementMidi(app, 9.0f);
    EXPECT_NEAR(t().notes.back().start, 1.0f, 1e-6);
    pasteArrangementMidi(app, 2.0f);  // before the instance: clamped to the pattern start
    EXPECT_EQ(t().notes.back().start, 0.0f);
}

TEST_F(MidiRangeCopy, WithoutARangeTheEarliestSelectedNoteIsTheOrigin) {
    app.rangeActive = false;
    app.prSelection = {first, second};
    copyArrangementMidiSelection(app);
    ASSERT_EQ(app.midiClipboard.size(), 2u);
    EXPECT_EQ(app.midiClipboard[0].start, 0.0f);
    EXPECT_NEAR(app.midiClipboard[1].start, 0.375f, 1e-6);
}

TEST_F(MidiRangeCopy, CopyAndPasteRefusals) {
    int audio = app.project.addTrack("Audio");
    int other = addMidiTrack(app, "Other");
    struct Case {
        int rangeTrack;
        std::set<int> selection;
        const char* toast;
    };
    const Case cases[] = {
        {audio, {first}, "Select MIDI notes in an arrangement range first"},
        {track, {}, "Select MIDI notes in an arrangement range first"},
        {other, {first}, "No MIDI notes to copy"},  // the selected note lies on another track
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        app.midiClipboard.assign(1, qd::MidiNote{});
        app.rangeTrackId = c.rangeTrack;
        app.prSelection = c.selection;
        copyArrangementMidiSelection(app);
        EXPECT_EQ(app.statusText, c.toast);
        EXPECT_TRUE(app.midiClipboard.empty());
    }
    size_t steps = app.history.entries.size();
    pasteArrangementMidi(app, 0);
    EXPECT_EQ(app.statusText, "No MIDI pattern copied");
    app.midiClipboard.assign(1, qd::MidiNote{});
    app.rangeTrackId = audio;
    app.selectedMidiTrack = audio;
    pasteArrangementMidi(app, 0);
    EXPECT_EQ(app.statusText, "Select a MIDI track to paste the pattern");
    EXPECT_EQ(app.history.entries.size(), steps);
    app.selectedMidiTrack = other;  // the range track is not MIDI: the piano roll's track is used
    pasteArrangementMidi(app, 0);
    EXPECT_EQ(app.project.trackById(other)->notes.size(), 1u);
}

}  // namespace
