// The piano roll for writing a song: it opens on the pattern's notes, its
// keyboard plays, a band selects, velocity drags every selected note, quantize
// has a strength and can move note ends, and the arrow keys transpose.
#include <GLFW/glfw3.h>

#include <set>

#include "piano_roll_fixture.h"

using namespace qd;
using prtest::PianoRollRig;

namespace {

using PianoRollSong = PianoRollRig;

// Closes and reopens the window: the view is chosen afresh.
void reopen(PianoRollRig& r) {
    r.app.pianoRoll.open = false;
    r.frames(1);
    r.app.pianoRoll.open = true;
    r.frames(2);
}

TEST_F(PianoRollSong, OpensScrolledToThePatternsNotes) {
    struct Case {
        const char* name;
        std::vector<int> pitches;
    } cases[] = {
        {"drum beat", {36, 38, 42, 46}},
        {"high line", {96, 100, 103}},
        {"bass", {28, 31, 35}},
        {"one note", {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tr().notes.clear();
        float t = 0.25f;
        for (int p : c.pitches) note(p, t += 0.25f);
        reopen(*this);
        for (int p : c.pitches) {
            EXPECT_GE(geo().rowTop(p), geo().gridTop) << p;
            EXPECT_LE(geo().rowTop(p) + kPianoRowH, geo().gridBottom) << p;
        }
        // Centred: as many rows free above the highest note as below the lowest, give or take one.
        const float above = geo().rowTop(c.pitches.back() > c.pitches.front() ? c.pitches.back() : c.pitches.front()) -
                            geo().gridTop;
        const float below = geo().gridBottom - (geo().rowTop(c.pitches.front()) + kPianoRowH);
        EXPECT_NEAR(above, below, 2 * kPianoRowH);
    }
    // A track without notes keeps the view as it was.
    tr().notes.clear();
    app.pianoRoll.topPitch = 77;
    reopen(*this);
    EXPECT_EQ(app.pianoRoll.topPitch, 77);
}

TEST_F(PianoRollSong, AKeyOfTheKeyboardPlaysThroughTheTracksInstrument) {
    app.engine.runWithoutDevice();
    struct Case {
        int pitch, transpose;
    } cases[] = {{60, 0}, {64, 0}, {62, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        tr().transpose = c.transpose;
        app.engine.stopPreviews();
        app.engine.stopAll();
        app.pianoRoll.topPitch = 72;
        frames();
        const size_t before = app.engine.midiVoices.size();
        click(ImVec2(geo().winX + 20, geo().rowMid(c.pitch)));
        ASSERT_EQ(app.engine.midiVoices.size(), before + 1);
        EXPECT_EQ(app.engine.midiVoices.back().key, c.pitch + c.transpose);
        EXPECT_EQ(app.engine.midiVoices.back().trackId, track);
        EXPECT_EQ(app.pianoRoll.keyHeld, -1);  // released
    }
    EXPECT_EQ(steps(), 0u);
    EXPECT_TRUE(tr().notes.empty());
}

TEST_F(PianoRollSong, ShiftDragSelectsTheNotesInTheBand) {
    const int a = note(60, 0.5f), b = note(62, 1.0f), c = note(64, 2.0f), d = note(67, 0.75f);
    struct Case {
        const char* name;
        bool ctrl;
        std::set<int> start;
        float t0, t1;
        int p0, p1;
        std::set<int> want;
    } cases[] = {
        {"band over two", false, {}, 0.4f, 1.2f, 59, 62, {a, b}},
        {"drawn backwards", false, {c}, 1.6f, 0.4f, 63, 59, {a, b}},
        {"a band touching a note's tail", false, {}, 1.05f, 0.9f, 60, 60, {a}},
        {"ctrl adds", true, {d}, 1.8f, 2.6f, 63, 65, {c, d}},
        {"nothing inside", false, {a}, 3.0f, 4.0f, 60, 70, {}},
    };
    const std::string before = text();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        app.prSelection = k.start;
        ui.mods(k.ctrl, true);
        drag(at(k.t0, k.p0), at(k.t1, k.p1));
        ui.mods(false, false);
        EXPECT_EQ(app.prSelection, k.want);
    }
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(text(), before);
}

TEST_F(PianoRollSong, VelocityDragMovesEverySelectedNote) {
    const int a = note(60, 0.5f, 0.5f, 0.8f), b = note(62, 1.5f, 0.5f, 0.5f), c = note(64, 2.5f, 0.5f, 0.3f);
    const int other = note(65, 3.5f, 0.5f, 0.6f);
    const std::string before = text();
    app.prSelection = {a, b, c};
    const float cx = geo().x(1.75f), top = geo().velTop();
    // b's bar from 0.5 to 2/3: the others move by 1/6 as well.
    ui.mouseMove(cx, top + 21);
    frames();
    ui.mouseDown();
    frames();
    ui.mouseMove(cx, top + 14);
    frames();
    ui.mouseUp();
    frames();
    EXPECT_NEAR(tr().noteById(a)->velocity, 0.8f + 1.0f / 6, 1e-4);
    EXPECT_NEAR(tr().noteById(b)->velocity, 2.0f / 3, 1e-4);
    EXPECT_NEAR(tr().noteById(c)->velocity, 0.3f + 1.0f / 6, 1e-4);
    EXPECT_NEAR(tr().noteById(other)->velocity, 0.6f, 1e-6);
    EXPECT_EQ(app.prSelection, (std::set<int>{a, b, c}));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Edit velocity");
    app.undo();
    EXPECT_EQ(text(), before);
}

TEST_F(PianoRollSong, ArrowKeysTransposeTheSelection) {
    focus();
    struct Case {
        int key;
        bool shift;
        int low, high;  // the two notes' pitches after
    } cases[] = {
        {GLFW_KEY_UP, false, 61, 73},  {GLFW_KEY_UP, true, 73, 85},     {GLFW_KEY_DOWN, false, 72, 84},
        {GLFW_KEY_DOWN, true, 60, 72}, {GLFW_KEY_UP, true, 72, 84},     {GLFW_KEY_UP, true, 84, 96},
        {GLFW_KEY_UP, true, 96, 108},  {GLFW_KEY_UP, true, 108, 120},   {GLFW_KEY_UP, true, 115, 127},  // stops at 127
    };
    const int lo = note(60, 0.5f), hi = note(72, 1.0f);
    note(40, 1.0f);  // not selected: stays
    app.prSelection = {lo, hi};
    size_t n = 0;
    for (const Case& c : cases) {
        const std::string before = text();
        ui.mods(false, c.shift);
        ui.tapKey(app, c.key);
        ui.mods(false, false);
        EXPECT_EQ(tr().noteById(lo)->pitch, c.low) << n;
        EXPECT_EQ(tr().noteById(hi)->pitch, c.high) << n;
        frames();  // the view follows the notes the way they moved
        if (c.key == GLFW_KEY_UP) EXPECT_GE(geo().rowTop(c.high), geo().gridTop) << n;
        else EXPECT_LE(geo().rowTop(c.low) + kPianoRowH, geo().gridBottom) << n;
        EXPECT_EQ(tr().notes[2].pitch, 40);
        EXPECT_EQ(steps(), ++n);
        EXPECT_EQ(lastLabel(), "Transpose notes");
        app.undo();
        EXPECT_EQ(text(), before);
        app.redo();
    }
    // At the top nothing moves and no step is recorded.
    ui.tapKey(app, GLFW_KEY_UP);
    EXPECT_EQ(steps(), n);
}

TEST_F(PianoRollSong, QuantizeWithStrengthAndNoteEnds) {
    focus();
    app.pianoRoll.grid = 2;  // a quarter bar: 0.5 s at 120 BPM
    const int a = note(60, 0.6f, 0.8f);
    app.prSelection = {a};
    app.pianoRoll.quantizeStrength = 50;
    app.pianoRoll.quantizeEnds = true;
    ui.tapKey(app, GLFW_KEY_Q);
    // start 0.6 -> halfway to 0.5; end 1.4 -> halfway to 1.5
    EXPECT_NEAR(tr().noteById(a)->start, 0.55f, 1e-5);
    EXPECT_NEAR(tr().noteById(a)->start + tr().noteById(a)->length, 1.45f, 1e-5);
    EXPECT_EQ(lastLabel(), "Quantize notes");
    EXPECT_EQ(app.statusText, "Quantized selection and note ends to the grid (50%)");
}

}  // namespace
