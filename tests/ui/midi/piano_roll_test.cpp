// The piano roll window driven with the pointer and keys: note gestures,
// velocity and automation lanes, wheel, keys, and one undo step per gesture.
#include <GLFW/glfw3.h>

#include "ui/common/dock.h"
#include "ui/midi/piano_roll_fixture.h"
#include "view/dock_layout.h"

using namespace qd;
using prtest::PianoRollRig;

namespace {

using PianoRoll = PianoRollRig;

// Pins the layout: the grid's left edge sits 69 px right of the window's left edge, its bottom
// sits 116 px above the window's bottom, and it must be more than 192 px tall. Any change to the
// keyboard column or the lanes below the grid shows up here first.
TEST_F(PianoRoll, ShowsItsGridBelowTheToolbar) {
    ASSERT_TRUE(geo().valid);
    EXPECT_TRUE(panelDocked(app, kPanelPianoRoll));  // in the bottom node, its home
    EXPECT_TRUE(geo().autoLane);
    EXPECT_NEAR(geo().gridLeft - geo().winX, 69, 0.01);
    EXPECT_NEAR(geo().winY + geo().winH - geo().gridBottom, 116, 0.01);
    EXPECT_GT(geo().gridBottom - geo().gridTop, 16 * 12);
}

// The click at 1.1 s lies in the 0.5 s cell that starts at 1.0, so the new note starts there. It
// takes the default length 0.5 and velocity 0.8 and becomes the only selected note.
TEST_F(PianoRoll, ClickOnEmptyGridAddsOneSnappedNoteOfTheDefaultLength) {
    const std::string before = text();
    click(at(1.1f, 60));
    ASSERT_EQ(tr().notes.size(), 1u);
    const MidiNote& n = tr().notes[0];
    EXPECT_EQ(n.pitch, 60);
    EXPECT_FLOAT_EQ(n.start, 1.0f);  // 1/4 grid at 120 bpm: 0.5 s
    EXPECT_FLOAT_EQ(n.length, 0.5f);
    EXPECT_FLOAT_EQ(n.velocity, 0.8f);
    EXPECT_EQ(app.prSelection, (std::set<int>{n.id}));
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Add note");
    app.undo();
    EXPECT_EQ(text(), before);
}

// Dragging from 0.5 s to 2.0 s gives a 1.5 s note, and the piano roll keeps that length as
// lastLength.
TEST_F(PianoRoll, DragDrawsANoteAsLongAsTheDrag) {
    drag(at(0.5f, 62), at(2.0f, 62));
    ASSERT_EQ(tr().notes.size(), 1u);
    EXPECT_FLOAT_EQ(tr().notes[0].start, 0.5f);
    EXPECT_FLOAT_EQ(tr().notes[0].length, 1.5f);
    EXPECT_FLOAT_EQ(app.pianoRoll.lastLength, 1.5f);
    // A plain click after the drag must reuse the remembered 1.5 s, not the default 0.5 s.
    click(at(3.0f, 64));  // the next click uses the last length
    EXPECT_FLOAT_EQ(tr().notes[1].length, 1.5f);
}

// Grabbing b at 1.2 s, inside its span from 1.0 to 1.5, moves a and c by the same offset, because
// all three are selected.
TEST_F(PianoRoll, DragMovesTheWholeSelectionInOneStep) {
    int a = note(60, 0.5f), b = note(64, 1.0f), c = note(67, 1.5f);
    app.prSelection = {a, b, c};
    const std::string before = text();
    drag(at(1.2f, 64), at(2.2f, 66));  // one second later, two rows up
    // Each note moves +1.0 s and +2 semitones: a goes from 60 to 62, b from 64 to 66, c from 67 to
    // 69.
    const int want[3][2] = {{a, 62}, {b, 66}, {c, 69}};
    const float starts[3] = {1.5f, 2.0f, 2.5f};
    for (int i = 0; i < 3; ++i) {
        const MidiNote* n = tr().noteById(want[i][0]);
        ASSERT_NE(n, nullptr);
        EXPECT_FLOAT_EQ(n->start, starts[i]);
        EXPECT_EQ(n->pitch, want[i][1]);
    }
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Move note");
    app.undo();
    EXPECT_EQ(text(), before);
}

// The view starts at pitch 127 so that rows 120 to 127 are on screen. The drag is +5 semitones: a
// goes from 120 to 125, while b would reach 131 and is held at 127 on its own, without cutting the
// move for a.
TEST_F(PianoRoll, MovingAtTheTopKeepsPitchesInRange) {
    app.pianoRoll.topPitch = 127;
    frames();
    int a = note(120, 0.5f), b = note(126, 1.5f);
    app.prSelection = {a, b};
    drag(at(0.7f, 120), at(0.7f, 125));
    EXPECT_EQ(tr().noteById(a)->pitch, 125);
    EXPECT_EQ(tr().noteById(b)->pitch, 127);
}

// A ctrl-press on the already selected b takes it out of the selection. The pointer then travels 1
// s, but b keeps its start and no step is recorded.
TEST_F(PianoRoll, CtrlClickOnASelectedNoteDeselectsWithoutDragging) {
    int a = note(60, 0.5f), b = note(64, 1.0f);
    app.prSelection = {a, b};
    ui.mods(true, false);
    drag(at(1.2f, 64), at(2.2f, 64));
    ui.mods(false, false);
    EXPECT_EQ(app.prSelection, (std::set<int>{a}));
    EXPECT_FLOAT_EQ(tr().noteById(b)->start, 1.0f);
    EXPECT_EQ(steps(), 0u);
}

// The click at 0.75 s falls inside the note's span from 0.5 to 1.0, so it only selects the note.
TEST_F(PianoRoll, ClickOnANoteWithoutMovingRecordsNothing) {
    int a = note(60, 0.5f);
    click(at(0.75f, 60));
    EXPECT_EQ(app.prSelection, (std::set<int>{a}));
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(tr().notes.size(), 1u);
}

// The grab points sit 2/zoom s inside the note's end (1.0) or its start (0.5). Released at 1.4 s,
// the end snaps to 1.5 and gives length 1.0. At 0.51 s the length is held at 0.05, and at 700.5 s
// it is capped at 600. The left edge pulled to 0.05 snaps to 0.0 while the end stays at 1.0.
TEST_F(PianoRoll, EdgeDragsResizeToTheSnappedLengthWithinLimits) {
    struct Case {
        bool right;
        float to;     // pointer time at release
        float zoom;
        float start, len;  // expected
    } cases[] = {
        {true, 1.4f, 52, 0.5f, 1.0f},     // snapped to the 0.5 s unit
        {true, 0.51f, 52, 0.5f, 0.05f},   // never below the minimum
        {true, 700.5f, 52, 0.5f, 600.0f},  // nor above 600 s (far off the window)
        {false, 0.05f, 52, 0.0f, 1.0f},   // left edge: the end stays
    };
    for (const Case& c : cases) {
        app.pianoRoll.zoom = c.zoom;
        app.pianoRoll.scrollX = 0;
        frames();
        // Each case starts from an empty track and an empty history, so exactly one step per case
        // is expected.
        tr().notes.clear();
        app.history.clear();
        int id = note(60, 0.5f, 0.5f);
        const std::string before = text();
        const float grab = c.right ? 1.0f - 2 / c.zoom : 0.5f + 2 / c.zoom;
        drag(at(grab, 60), at(c.to, 60));
        const MidiNote* n = tr().noteById(id);
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(n->start, c.start, 1e-5) << c.to;
        EXPECT_NEAR(n->length, c.len, 1e-4) << c.to;
        EXPECT_EQ(lastLabel(), "Resize note");
        EXPECT_EQ(steps(), 1u);
        app.undo();
        EXPECT_EQ(text(), before);
    }
}

// The expected values fit velocity = 1 - (y - top) / 42, with a floor of 0.05. At top+21 that
// gives 0.5, at top it gives 1.0, and at top+42 the result of 0 is raised to 0.05. Above the lane,
// the last value stays.
TEST_F(PianoRoll, VelocityDragSetsVelocitiesInRange) {
    int a = note(60, 0.5f, 1.0f, 0.5f);
    note(62, 3.0f);
    const std::string before = text();
    const float cx = geo().x(1.0f), top = geo().velTop();
    struct Case {
        float y;
        float want;
    } cases[] = {{top + 21, 0.5f}, {top, 1.0f}, {top + 42, 0.05f}, {top - 30, 0.05f}};  // above: unchanged
    // The press is at x(1.0), inside a's span from 0.5 to 1.5, so it takes a's bar and not the
    // note at 3.0.
    ui.mouseMove(cx, top + 30);
    frames();
    ui.mouseDown();
    frames();
    // Every move happens during one press, so the whole drag must add up to a single history step.
    for (const Case& c : cases) {
        ui.mouseMove(cx, c.y);
        frames();
        EXPECT_NEAR(tr().noteById(a)->velocity, c.want, 1e-4) << c.y - top;
    }
    ui.mouseUp();
    frames();
    EXPECT_EQ(app.prSelection, (std::set<int>{a}));
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Edit velocity");
    app.undo();
    EXPECT_EQ(text(), before);
}

// Button 2 is the middle button. It deletes only the note under the pointer unless that note is
// part of the selection.
TEST_F(PianoRoll, MiddleClickDeletesTheNoteOrTheSelection) {
    int a = note(60, 0.5f), b = note(62, 1.0f), c = note(64, 1.5f);
    app.prSelection = {b, c};
    click(at(0.7f, 60), 2);  // not selected: just that one
    EXPECT_EQ(tr().notes.size(), 2u);
    EXPECT_EQ(tr().noteById(a), nullptr);
    click(at(1.2f, 62), 2);  // selected with another: the whole selection
    EXPECT_TRUE(tr().notes.empty());
    EXPECT_EQ(lastLabel(), "Delete notes");
}

// An automation point is committed only on release. Its time is checked to within 0.02 s, to allow
// for pixel rounding.
TEST_F(PianoRoll, AutomationClickAddsAPointAndRightClickRemovesIt) {
    const std::string before = text();
    const ImVec2 p(geo().x(2.0f), geo().autoY(0.5f));
    ui.mouseMove(p.x, p.y);
    frames();
    ui.mouseDown();
    frames();
    EXPECT_EQ(steps(), 0u);  // recorded at the release
    ui.mouseUp();
    frames();
    ASSERT_EQ(tr().automation.size(), 1u);
    ASSERT_EQ(tr().automation[0].points.size(), 1u);
    EXPECT_NEAR(tr().automation[0].points[0].t, 2.0f, 0.02f);
    EXPECT_NEAR(tr().automation[0].points[0].v, 0.5f, 1e-4);
    EXPECT_EQ(lastLabel(), "Edit automation");
    EXPECT_EQ(steps(), 1u);

    // A press and release on an existing point without movement must not record a step.
    click(p);  // a click on the point without moving it changes nothing
    EXPECT_EQ(steps(), 1u);

    // The drop is 20 px above the 1.0 line, so the value clamps to 1.0. Dropping at 9 s, past the
    // clip's end, stretches the MIDI clip so that its length equals the point's time.
    drag(p, ImVec2(geo().x(9.0f), geo().autoY(1.0f) - 20));  // past the end: the instance grows
    EXPECT_NEAR(tr().automation[0].points[0].v, 1.0f, 1e-6);
    EXPECT_NEAR(app.project.midiClips[0].length, tr().automation[0].points[0].t, 1e-4);
    EXPECT_EQ(steps(), 2u);

    const std::string withPoint = text();
    // Button 1 is the right button. It hits the point even 10 px to the right of it and at a
    // different height.
    click(ImVec2(geo().x(tr().automation[0].points[0].t) + 10, geo().autoY(0.2f)), 1);
    EXPECT_TRUE(tr().automation[0].points.empty());
    EXPECT_EQ(lastLabel(), "Delete automation point");
    // One undo brings the point back. Two more undo the drag and the first click, in that order.
    app.undo();
    EXPECT_EQ(text(), withPoint);
    app.undo();
    app.undo();
    EXPECT_EQ(text(), before);
}

// From zoom 1000, two ctrl wheel notches up stop at 1024. Below, one notch down from 100 gives 85,
// while the time under the pointer stays where it was.
TEST_F(PianoRoll, WheelZoomsAboutThePointerAndScrollsPitches) {
    app.pianoRoll.zoom = 1000;
    frames();
    ui.mouseMove(geo().gridLeft + 200, geo().gridTop + 50);
    frames();
    ui.mods(true, false);
    for (int i = 0; i < 2; ++i) {
        ui.io().MouseWheel = 1;
        frames();
    }
    ui.mods(false, false);
    EXPECT_FLOAT_EQ(app.pianoRoll.zoom, 1024);
    EXPECT_FLOAT_EQ(app.canvas.zoom, 52);  // the arrangement zoom is untouched

    app.pianoRoll.zoom = 100;
    app.pianoRoll.scrollX = 300;
    frames();
    // This is the time under the pointer before zooming; it must match after the zoom.
    const float before = geo().time(geo().gridLeft + 200);
    ui.mods(true, false);
    ui.io().MouseWheel = -1;
    frames();
    ui.mods(false, false);
    frames();
    EXPECT_NEAR(app.pianoRoll.zoom, 85, 1e-3);
    EXPECT_NEAR(geo().time(geo().gridLeft + 200), before, 1e-3);

    // Without ctrl, the wheel scrolls the pitches instead. At 127, a scroll of +3 has no effect,
    // and -2 lowers the top pitch to 125.
    app.pianoRoll.topPitch = 127;
    ui.io().MouseWheel = 3;
    frames();
    EXPECT_EQ(app.pianoRoll.topPitch, 127);
    ui.io().MouseWheel = -2;
    frames();
    EXPECT_EQ(app.pianoRoll.topPitch, 125);
}

TEST_F(PianoRoll, KeysDuplicateCopyPasteAndQuantizeWhileFocused) {
    focus();
    int a = note(60, 0.25f, 0.25f);
    app.prSelection = {a};
    ctrlKey(GLFW_KEY_D);
    ASSERT_EQ(tr().notes.size(), 2u);
    EXPECT_FLOAT_EQ(tr().notes[1].start, 0.75f);  // one 1/4 unit later
    EXPECT_EQ(lastLabel(), "Duplicate notes");

    // Ctrl+A selects both the original note and its duplicate.
    ctrlKey(GLFW_KEY_A);
    EXPECT_EQ(app.prSelection.size(), 2u);
    EXPECT_EQ(app.statusText, "Selected all notes");

    // With grid 4, the start of 0.13 s moves to the nearest line at 0.125.
    app.pianoRoll.grid = 4;
    tr().notes[0].start = 0.13f;
    ui.tapKey(app, GLFW_KEY_Q);
    EXPECT_FLOAT_EQ(tr().notes[0].start, 0.125f);
    EXPECT_EQ(lastLabel(), "Quantize notes");

    // Delete removes every selected note in one step.
    ui.tapKey(app, GLFW_KEY_DELETE);
    EXPECT_TRUE(tr().notes.empty());
    EXPECT_EQ(lastLabel(), "Delete notes");
}

// An arrangement clip is selected as well, so this checks that Ctrl+C goes to the focused piano
// roll: the note lands in its own clipboard and the clip clipboard stays empty.
TEST_F(PianoRoll, CtrlCHereCopiesNotesNotArrangementClips) {
    focus();
    // This builds a one-second silent audio clip (8000 samples at 8000 Hz) to stand as the
    // competing selection.
    int audio = app.project.addTrack("Audio");
    Sample s;
    s.rate = 8000;
    s.data.assign(8000, 0.0f);
    int sample = app.project.addSample(std::move(s));
    Clip c;
    c.sampleId = sample;
    c.trackId = audio;
    c.length = 1;
    c.srcEnd = 1;
    int clip = app.project.addClip(c);
    app.selectedClips = {clip};
    int a = note(60, 0.5f);
    app.prSelection = {a};
    ctrlKey(GLFW_KEY_C);
    EXPECT_TRUE(app.clipClipboard.empty());
    ASSERT_EQ(app.pianoRoll.clipboard.size(), 1u);
    EXPECT_EQ(app.statusText, "Copied 1 note");
    app.playhead = 2.0f;
    // The paste places the copy at the playhead, 2.0 s, and creates no new arrangement clip.
    ctrlKey(GLFW_KEY_V);
    ASSERT_EQ(tr().notes.size(), 2u);
    EXPECT_FLOAT_EQ(tr().notes[1].start, 2.0f);
    EXPECT_EQ(app.project.clips.size(), 1u);
}

// Two taps of S must bring the piano roll's snap back to on, with the arrangement's snap untouched
// both times.
TEST_F(PianoRoll, STogglesOnlyThePianoRollSnapWhileFocused) {
    focus();
    const bool arrangement = app.canvas.snapEnabled;
    ui.tapKey(app, GLFW_KEY_S);
    EXPECT_FALSE(app.pianoRoll.snap);
    EXPECT_EQ(app.canvas.snapEnabled, arrangement);
    ui.tapKey(app, GLFW_KEY_S);
    EXPECT_TRUE(app.pianoRoll.snap);
    EXPECT_EQ(app.canvas.snapEnabled, arrangement);
}

// With the clip starting at 4.0, a ruler click at local time 1.1 snaps to 1.0 and is offset into
// the song, which gives a playhead of 5.0.
TEST_F(PianoRoll, RulerClickMovesThePlayheadIntoTheInstance) {
    app.project.midiClips[0].start = 4.0f;
    frames();
    click(ImVec2(geo().x(1.1f), geo().rulerTop + 11));
    EXPECT_FLOAT_EQ(app.playhead, 5.0f);
}

// After the only MIDI track is removed, the selected MIDI track falls back to 0 and the geometry
// is marked invalid.
TEST_F(PianoRoll, WithoutAMidiTrackTheGridIsNotShown) {
    removeMidiTrack(app, track);
    frames(2);
    EXPECT_EQ(app.selectedMidiTrack, 0);
    EXPECT_FALSE(geo().valid);
}

}  // namespace
