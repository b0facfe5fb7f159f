// The piano roll's headless helpers: pitch names, snapping, selection, its own
// clipboard, duplicate and quantize.
#include <gtest/gtest.h>

#include "app/app.h"
#include "ui/midi/piano_roll.h"

using namespace qd;

namespace {

struct PianoEdit : ::testing::Test {
    App app;
    int track = 0;
    void SetUp() override { track = addMidiTrack(app, "Lead"); }
    Track& tr() { return *app.project.trackById(track); }
    int note(int pitch, float start, float len = 0.5f) {
        MidiNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = len;
        return app.project.addMidiNote(track, n);
    }
};

TEST(PianoPitchText, NamesAndOctaves) {
    struct Case {
        int pitch;
        const char* text;
    } cases[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"}, {0, "C-1"}, {11, "B-1"}, {127, "G9"}, {-1, "B-1"}, {-12, "C-2"}};
    for (const Case& c : cases) {
        char buf[16];
        pitchText(buf, sizeof buf, c.pitch);
        EXPECT_STREQ(buf, c.text) << c.pitch;
    }
    char tiny[3];
    pitchText(tiny, sizeof tiny, 61);
    EXPECT_STREQ(tiny, "C#");  // truncated, never overrun
}

TEST_F(PianoEdit, SnapFollowsGridAndTempo) {
    struct Case {
        float bpm;
        int beats;
        int grid;
        float t, want;
    } cases[] = {
        {120, 4, 0, 1.1f, 2.0f},    {120, 4, 1, 1.1f, 1.0f},   {120, 4, 2, 1.1f, 1.0f},
        {120, 4, 3, 1.1f, 1.0f},    {120, 4, 4, 1.1f, 1.125f}, {120, 4, 5, 1.1f, 1.125f},
        {120, 4, 2, 0.25f, 0.5f},   {120, 4, 2, -0.25f, -0.5f},  // halves away from zero
        {90, 3, 2, 0.4f, 0.5f},     {90, 3, 3, 0.4f, 0.5f},    {90, 3, 4, 0.4f, 0.375f},
        {120, 4, 9, 0.07f, 0.0625f}, {120, 4, -3, 1.1f, 2.0f},  // out of range: nearest end
        {0, 4, 2, 1.234f, 1.234f},                                // no tempo: unchanged
    };
    for (const Case& c : cases) {
        app.grid.bpm = c.bpm;
        app.grid.beatsPerBar = c.beats;
        app.pianoRoll.grid = c.grid;
        EXPECT_NEAR(pianoSnap(app, c.t), c.want, 1e-5) << c.bpm << " bpm, grid " << c.grid << ", t " << c.t;
    }
}

TEST_F(PianoEdit, DefaultLengthIsTheUnitThenTheLastLength) {
    EXPECT_NEAR(pianoDefaultLength(app), 0.5f, 1e-6);
    app.pianoRoll.grid = 5;  // 1/32 bar = 0.0625 s, under 0.08
    EXPECT_NEAR(pianoDefaultLength(app), 0.25f, 1e-6);
    app.pianoRoll.lastLength = 0.02f;
    EXPECT_NEAR(pianoDefaultLength(app), 0.05f, 1e-6);
    app.pianoRoll.lastLength = 0.7f;
    EXPECT_NEAR(pianoDefaultLength(app), 0.7f, 1e-6);
}

TEST_F(PianoEdit, SelectHitNoteRules) {
    int a = note(60, 0), b = note(62, 1);
    EXPECT_EQ(selectHitNote(app, tr(), 999, false), nullptr);
    EXPECT_EQ(selectHitNote(app, tr(), a, false)->id, a);
    EXPECT_EQ(app.prSelection, (std::set<int>{a}));
    selectHitNote(app, tr(), b, true);  // additive adds
    EXPECT_EQ(app.prSelection, (std::set<int>{a, b}));
    selectHitNote(app, tr(), a, false);  // a selected note keeps the whole selection
    EXPECT_EQ(app.prSelection, (std::set<int>{a, b}));
    selectHitNote(app, tr(), a, true);  // additive on a selected note removes it
    EXPECT_EQ(app.prSelection, (std::set<int>{b}));
    selectHitNote(app, tr(), a, false);  // plain click on an unselected note replaces
    EXPECT_EQ(app.prSelection, (std::set<int>{a}));
}

TEST_F(PianoEdit, SelectionOriginsInIdOrderOnlyForThisTrack) {
    int a = note(60, 0.5f), b = note(64, 1.0f);
    int other = addMidiTrack(app, "Other");
    MidiNote n;
    int foreign = app.project.addMidiNote(other, n);
    app.prSelection = {b, a, foreign};
    snapSelectionOrigins(app, tr());
    ASSERT_EQ(app.pianoRoll.gesture.selectionOrigins.size(), 2u);
    EXPECT_EQ(app.pianoRoll.gesture.selectionOrigins[0].id, a);
    EXPECT_EQ(app.pianoRoll.gesture.selectionOrigins[1].id, b);
    EXPECT_EQ(app.pianoRoll.gesture.selectionOrigins[1].pitch, 64);
    EXPECT_FLOAT_EQ(app.pianoRoll.gesture.selectionOrigins[1].start, 1.0f);
}

TEST_F(PianoEdit, ToastsWhenThereIsNothingToDo) {
    struct Case {
        void (*op)(App&, Track&);
        const char* toast;
    } cases[] = {
        {[](App& a, Track& t) { copySelectedNotes(a, t); }, "Copy: no notes selected"},
        {[](App& a, Track& t) { pasteNotes(a, t); }, "Paste: nothing copied yet"},
        {[](App& a, Track& t) { quantizeSelected(a, t); }, "Quantize: no notes selected"},
    };
    for (const Case& c : cases) {
        size_t before = app.history.entries.size();
        app.statusText.clear();
        c.op(app, tr());
        EXPECT_EQ(app.statusText, c.toast);
        EXPECT_EQ(app.history.entries.size(), before);
    }
    app.prSelection.clear();
    duplicateSelected(app, tr(), 0.5f);  // nothing selected: nothing at all
    EXPECT_EQ(tr().notes.size(), 0u);
}

TEST_F(PianoEdit, CopyPasteAtThePlayheadInsideAndOutsideTheInstance) {
    app.project.midiClips[0].start = 1.0f;
    int a = note(64, 0.75f, 0.25f), b = note(60, 0.25f, 0.5f);
    app.prSelection = {a, b};
    copySelectedNotes(app, tr());
    EXPECT_EQ(app.statusText, "Copied 2 notes");
    ASSERT_EQ(app.pianoRoll.clipboard.size(), 2u);
    EXPECT_FLOAT_EQ(app.pianoRoll.clipboard[0].start, 0.5f);  // ascending id, relative to the earliest
    EXPECT_FLOAT_EQ(app.pianoRoll.clipboard[1].start, 0.0f);

    struct Case {
        float playhead;
        int instance;  // 0: the selected instance belongs to another track
        float want;    // pattern time of the earliest pasted note
    } cases[] = {{2.0f, 1, 1.0f}, {2.2f, 1, 1.0f}, {0.5f, 1, 0.0f}, {2.0f, 0, 2.0f}};
    const int own = app.project.midiClips[0].id;
    for (const Case& c : cases) {
        app.playhead = c.playhead;
        app.selectedPatternClip = c.instance ? own : 0;
        size_t before = tr().notes.size();
        pasteNotes(app, tr());
        EXPECT_EQ(app.history.entries.back().label, "Paste notes");
        EXPECT_EQ(app.statusText, "Pasted 2 notes at playhead");
        ASSERT_EQ(tr().notes.size(), before + 2);
        const MidiNote& first = tr().notes[before];
        const MidiNote& second = tr().notes[before + 1];
        EXPECT_NEAR(second.start, c.want, 1e-5) << c.playhead;
        EXPECT_NEAR(first.start, c.want + 0.5f, 1e-5);
        EXPECT_EQ(first.pitch, 64);
        EXPECT_EQ(app.prSelection, (std::set<int>{first.id, second.id}));
    }
    EXPECT_NEAR(app.pianoRoll.lastLength, 0.5f, 1e-6);
}

TEST_F(PianoEdit, DuplicateAddsCopiesAfterTheOffset) {
    int a = note(60, 0.0f, 0.25f), b = note(67, 1.0f, 0.75f);
    app.prSelection = {a, b};
    duplicateSelected(app, tr(), -2);  // not positive: one second
    ASSERT_EQ(tr().notes.size(), 4u);
    EXPECT_EQ(app.history.entries.back().label, "Duplicate notes");
    EXPECT_FLOAT_EQ(tr().notes[2].start, 1.0f);
    EXPECT_FLOAT_EQ(tr().notes[3].start, 2.0f);
    EXPECT_EQ(tr().notes[3].pitch, 67);
    EXPECT_EQ(app.prSelection, (std::set<int>{tr().notes[2].id, tr().notes[3].id}));
    EXPECT_FLOAT_EQ(app.pianoRoll.lastLength, 0.75f);
    // The instance grows to hold the copies.
    EXPECT_GE(app.project.midiClips[0].length, 2.75f);
}

TEST_F(PianoEdit, QuantizeSnapsStartsEvenWithSnapOff) {
    app.pianoRoll.grid = 4;  // 1/16: 0.125 s
    app.pianoRoll.snap = false;
    int a = note(60, 0.13f, 0.3f), b = note(62, -0.01f), c = note(64, 0.3f);
    app.prSelection = {a, b};
    quantizeSelected(app, tr());
    EXPECT_EQ(app.history.entries.back().label, "Quantize notes");
    EXPECT_EQ(app.statusText, "Quantized selection to the grid");
    EXPECT_FLOAT_EQ(tr().noteById(a)->start, 0.125f);
    EXPECT_FLOAT_EQ(tr().noteById(a)->length, 0.3f);
    EXPECT_FLOAT_EQ(tr().noteById(b)->start, 0.0f);
    EXPECT_FLOAT_EQ(tr().noteById(c)->start, 0.3f);  // not selected
}

}  // namespace
