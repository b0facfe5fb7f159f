// The patterns panel and its drum grid: steps add and remove the documented
// notes, the grid follows the piano roll, the list's buttons.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "model/project_file.h"
#include "support/drawn_text.h"
#include "support/ui_harness.h"
#include "view/dock_layout.h"
#include "ui/midi/patterns_panel.h"
#include "app/commands/pattern_commands.h"
#include "ui/arrangement/canvas.h"
#include "view/canvas_geometry.h"

using namespace qd;

namespace {

struct DrumGrid : ::testing::Test {
    App app;
    int track = 0;
    void SetUp() override {
        track = addMidiTrack(app, "Beat");
        app.history.clear();
    }
    Track& tr() { return *app.project.trackById(track); }
    // The project text without its id counter: ids drawn by an undone step are not handed out again.
    std::string text() {
        std::string s = buildProjectText(app.project, {});
        const size_t at = s.find("nextid ");
        return at == std::string::npos ? s : s.erase(at, s.find('\n', at) - at + 1);
    }
};

TEST_F(DrumGrid, EachRowsStepAddsItsNoteAndTogglesBack) {
    // 120 bpm in 4/4: bar 2 s, step 0.125 s.
    const int pitches[4] = {36, 38, 42, 46};
    for (int row = 0; row < 4; ++row) {
        const std::string before = text();
        toggleDrumStep(app, track, row, 4);
        ASSERT_EQ(tr().notes.size(), 1u) << row;
        const MidiNote& n = tr().notes[0];
        EXPECT_EQ(n.pitch, pitches[row]);
        EXPECT_NEAR(n.start, 0.5f, 1e-6);
        EXPECT_NEAR(n.length, 0.1025f, 1e-6);
        EXPECT_NEAR(n.velocity, 0.84f, 1e-6);
        EXPECT_EQ(drumStepNote(app, tr(), row, 4), n.id);
        EXPECT_EQ(app.history.entries.back().label, "Add note");
        toggleDrumStep(app, track, row, 4);
        EXPECT_TRUE(tr().notes.empty());
        EXPECT_EQ(app.history.entries.back().label, "Delete notes");
        app.undo();
        EXPECT_EQ(tr().notes.size(), 1u);
        app.undo();
        EXPECT_EQ(text(), before);
        app.history.clear();
    }
}

TEST_F(DrumGrid, StepsShowNotesWrittenElsewhereWithinAThirdOfAStep) {
    struct Case {
        int pitch;
        float start;
        int row, step;  // step lit, -1 none
    } cases[] = {
        {38, 0.16f, 1, 1}, {38, 0.17f, 1, -1}, {36, 0.0f, 0, 0}, {42, 1.875f, 2, 15},
        {36, 2.5f, 0, -1},  // second bar: the grid shows the first bar only
        {60, 0.5f, 0, -1},  // not a drum pitch
    };
    for (const Case& c : cases) {
        tr().notes.clear();
        MidiNote n;
        n.pitch = c.pitch;
        n.start = c.start;
        app.project.addMidiNote(track, n);
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 16; ++k) {
                const bool lit = drumStepNote(app, tr(), row, k) != 0;
                EXPECT_EQ(lit, row == c.row && k == c.step) << c.pitch << " at " << c.start << ": row " << row << " step " << k;
            }
    }
}

TEST_F(DrumGrid, SummaryBars) {
    EXPECT_EQ(patternBars(app, tr()), 1.0f);  // empty
    MidiNote n;
    n.start = 8.0f;
    n.length = 0.2f;  // ends at 4.1 bars
    app.project.addMidiNote(track, n);
    EXPECT_EQ(patternBars(app, tr()), 5.0f);
    EXPECT_EQ(instanceCount(app, track), 1u);
}

// The panel in the window.
struct PatternsPanel : ::testing::Test {
    qdtest::UiHarness ui{1280, 820};
    App app;
    void SetUp() override {
        app.pianoRoll.open = false;
        app.dock.panelVisible[kPanelSamples] = false;  // PATTERNS in front in the left column
        ui.frames(app, 3);
    }
    const PatternsGeometry& geo() { return app.patterns.geo; }
};

TEST_F(PatternsPanel, NewPatternIsNamedByCountSelectedAndOpened) {
    int a = addMidiTrack(app, "One");
    int b = addMidiTrack(app, "Two");
    ui.frames(app, 2);
    ui.click(app, geo().newX, geo().newY);
    ASSERT_EQ(app.project.tracks.size(), 3u);
    const Track& t = app.project.tracks.back();
    EXPECT_EQ(t.name, "Pattern 3");
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(app.selectedMidiTrack, t.id);
    EXPECT_TRUE(app.pianoRoll.open);
    int instances = 0;
    for (const MidiPatternClip& c : app.project.midiClips)
        if (c.trackId == t.id) {
            ++instances;
            EXPECT_EQ(app.selectedPatternClip, c.id);
        }
    EXPECT_EQ(instances, 1);
    EXPECT_NE(app.project.trackById(a), nullptr);
    EXPECT_NE(app.project.trackById(b), nullptr);
}

TEST_F(PatternsPanel, StepButtonsToggleTheSelectedPattern) {
    int t = addMidiTrack(app, "Beat");
    ui.frames(app, 2);
    ASSERT_TRUE(geo().drumShown);
    ui.click(app, geo().stepX[0][4], geo().stepY[0][4]);
    ASSERT_EQ(app.project.trackById(t)->notes.size(), 1u);
    EXPECT_EQ(app.project.trackById(t)->notes[0].pitch, 36);
    EXPECT_NEAR(app.project.trackById(t)->notes[0].start, 0.5f, 1e-6);
    ui.click(app, geo().stepX[0][4], geo().stepY[0][4]);
    EXPECT_TRUE(app.project.trackById(t)->notes.empty());
}

// The row's summary counts in words that agree with the numbers.
TEST_F(PatternsPanel, SummaryReadsOneNoteOneBarOneInstance) {
    int t = addMidiTrack(app, "One");
    MidiNote n;
    n.length = 0.25f;
    app.project.addMidiNote(t, n);
    ui.frames(app, 2);
    std::string text;  // the summary may wrap in the narrow column
    for (const qdtest::DrawnLine& l : qdtest::drawnLines("PATTERNS")) text += l.text;
    EXPECT_NE(text.find("1note|1bar|1instance"), std::string::npos) << text;
}

// The selected track's pattern list: "+ New", the duplicate and delete buttons,
// a double-click renames; each one step, the rows follow.
TEST_F(PatternsPanel, PatternListButtonsAndRename) {
    const int t = addMidiTrack(app, "Keys");
    addPianoNote(app, t, 60, 0.0f, 0.5f, 0.8f);
    app.history.clear();
    ui.frames(app, 2);
    ASSERT_EQ(geo().rows, 1);
    EXPECT_EQ(geo().rowPattern[0], 0);
    auto track = [&]() -> const Track& { return *app.project.trackById(t); };

    ui.click(app, geo().addX, geo().addY);
    ASSERT_EQ(track().patterns.size(), 2u);
    const int added = track().patterns[1].id;
    EXPECT_EQ(app.history.entries.back().label, "New pattern");
    EXPECT_EQ(editedPattern(app, t), added);  // the piano roll turns to it
    EXPECT_TRUE(app.pianoRoll.open);
    ui.frames(app, 2);
    ASSERT_EQ(geo().rows, 2);
    EXPECT_EQ(geo().rowPattern[1], added);

    ui.click(app, geo().dupX[0], geo().rowY[0]);  // duplicate the first, with its note
    ASSERT_EQ(track().patterns.size(), 3u);
    EXPECT_EQ(track().patterns[1].name, "Pattern 1 copy");
    EXPECT_EQ(track().notes.size(), 2u);
    EXPECT_EQ(app.history.entries.back().label, "Duplicate pattern");
    ui.frames(app, 2);

    // A click on a row edits that pattern.
    ui.click(app, geo().rowX[0] - 20, geo().rowY[0]);
    EXPECT_EQ(editedPattern(app, t), 0);

    const size_t steps = app.history.entries.size();
    ui.click(app, geo().delX[2], geo().rowY[2]);  // the empty "Pattern 2"
    ASSERT_EQ(track().patterns.size(), 2u);
    EXPECT_EQ(track().patternById(added), nullptr);
    EXPECT_EQ(app.history.entries.back().label, "Delete pattern");
    EXPECT_EQ(app.history.entries.size(), steps + 1);
    app.undo();
    EXPECT_NE(track().patternById(added), nullptr);
    ui.frames(app, 2);

    for (int k = 0; k < 2; ++k) {  // double-click the second row
        ui.mouseMove(geo().rowX[1] - 20, geo().rowY[1]);
        ui.mouseDown();
        ui.frames(app, 1);
        ui.mouseUp();
        ui.frames(app, 1);
    }
    EXPECT_EQ(app.patterns.renamingPattern, track().patterns[1].id);
    ui.frames(app, 2);
    ImGui::GetIO().AddInputCharactersUTF8("Fill");
    ui.frames(app, 1);
    ui.tapKey(app, GLFW_KEY_ENTER);
    EXPECT_EQ(app.patterns.renamingPattern, -1);
    EXPECT_EQ(track().patterns[1].name, "Fill");
    EXPECT_EQ(app.history.entries.back().label, "Rename pattern");
}

// A pattern's row dragged onto its track's lane places an instance there, snapped.
TEST_F(PatternsPanel, DragFromTheListPlacesAnInstanceOnTheLane) {
    const int t = addMidiTrack(app, "Keys");
    const int fill = newPattern(app, t);
    app.canvas.snapEnabled = true;
    app.history.clear();
    ui.frames(app, 2);
    ASSERT_EQ(geo().rows, 2);
    int lane = 0;
    while (app.project.tracks[size_t(lane)].id != t) ++lane;
    const CanvasView v = canvasView(app);
    const ImVec2 o = app.canvas.rect.origin;
    const float x = o.x + v.timeToX(4.1f), y = o.y + v.laneMid(lane);
    const size_t before = app.project.midiClips.size();
    ui.mouseMove(geo().rowX[1] - 20, geo().rowY[1]);
    ui.frames(app, 1);
    ui.mouseDown();
    ui.frames(app, 1);
    for (int k = 1; k <= 6; ++k) {
        ui.mouseMove(geo().rowX[1] - 20 + (x - geo().rowX[1] + 20) * float(k) / 6, geo().rowY[1] + (y - geo().rowY[1]) * float(k) / 6);
        ui.frames(app, 1);
    }
    EXPECT_TRUE(app.canvas.patternDragInHand);
    ui.mouseUp();
    ui.frames(app, 2);
    ASSERT_EQ(app.project.midiClips.size(), before + 1);
    const MidiPatternClip& m = app.project.midiClips.back();
    EXPECT_EQ(m.trackId, t);
    EXPECT_EQ(m.pattern, fill);
    EXPECT_NEAR(m.start, app.grid.snap(4.1f, app.canvas.zoom), 1e-4);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Add pattern instance");
    EXPECT_FALSE(app.canvas.patternDragActive);
}

TEST_F(PatternsPanel, NoPatternNoGrid) {
    ui.frames(app, 2);
    EXPECT_FALSE(geo().drumShown);
}

}  // namespace
