// The track inspector: knob and transpose gestures make one step each, the
// SoundFont preset rule, knob texts and the notes list order.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "doc/pattern_edits.h"
#include "model/project_file.h"
#include "support/drawn_text.h"
#include "support/ui_harness.h"
#include "view/dock_layout.h"
#include "ui/midi/inspector_rules.h"

using namespace qd;

namespace {

TEST(InspectorKnobText, ValuesAsShown) {
    struct Case {
        int index;
        float value;
        const char* text;
    } cases[] = {{0, 0.0f, "OFF"}, {0, 0.0005f, "OFF"}, {0, 0.5f, "693 Hz"}, {0, 1.0f, "12000 Hz"},
                 {1, 0.25f, "25%"}, {2, 0.4f, "0.60 s"},   {3, 1.0f, "1.50 s"}};
    for (const Case& c : cases) {
        char buf[32];
        knobValueText(buf, sizeof buf, c.index, c.value);
        EXPECT_STREQ(buf, c.text) << c.index << " " << c.value;
    }
    EXPECT_NEAR(knobDragValue(0.2f, -40, false), 0.5f, 1e-6);
    EXPECT_NEAR(knobDragValue(0.2f, -40, true), 0.272f, 1e-6);
    EXPECT_EQ(knobDragValue(0.9f, -40, false), 1.0f);
    EXPECT_EQ(knobDragValue(0.1f, 400, false), 0.0f);
}

struct Inspector : ::testing::Test {
    qdtest::UiHarness ui{1280, 820};
    App app;
    int track = 0;
    void SetUp() override {
        app.pianoRoll.open = false;
        track = addMidiTrack(app, "Lead");
        app.history.clear();
        ui.frames(app, 3);
    }
    Track& tr() { return *app.project.trackById(track); }
    // The tab labels read as one line, "NOTES" last: a click on its last letters.
    void openNotesTab() {
        const std::vector<qdtest::DrawnLine> panelLines = qdtest::drawnLines("TRACK INSPECTOR");
        const qdtest::DrawnLine* tabs = nullptr;
        for (const qdtest::DrawnLine& l : panelLines)
            if (!tabs && l.text.size() >= 5 && l.text.compare(l.text.size() - 5, 5, "NOTES") == 0) tabs = &l;
        ASSERT_NE(tabs, nullptr);
        ui.click(app, tabs->right - 12, (tabs->top + tabs->bottom) / 2);
        ui.frames(app, 2);
    }
    void dragKnob(int k, float dy, bool shift) {
        const InspectorGeometry& g = app.inspector.geo;
        ASSERT_TRUE(g.knobsShown);
        const float x = g.knobX[k] + 22, y = g.knobY[k] + 20;
        ui.mouseMove(x, y);
        ui.frames(app, 1);
        ui.mods(false, shift);
        ui.mouseDown();
        ui.frames(app, 1);
        ui.mouseMove(x, y + dy * 0.5f);
        ui.frames(app, 1);
        ui.mouseMove(x, y + dy);
        ui.frames(app, 1);
        EXPECT_EQ(app.history.entries.size(), 0u);  // nothing stored while held
        ui.mouseUp();
        ui.frames(app, 1);
        ui.mods(false, false);
        ui.frames(app, 1);
    }
};

// The bank list follows the track's instrument when it changes elsewhere (the
// drum kit button, the piano roll's picker): the bank in use opens, the others fold.
TEST_F(Inspector, BankInUseOpensWhenTheInstrumentChanges) {
    auto shown = [&](const char* program) {
        for (const qdtest::DrawnLine& l : qdtest::drawnLines("TRACK INSPECTOR"))
            if (l.text.rfind(program, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(shown("Pluck"));  // Dazar's first program
    EXPECT_FALSE(shown("StudioDrumKit"));
    setTrackInstrument(app, track, "Studio", 5);
    ui.frames(app, 2);
    EXPECT_TRUE(shown("StudioDrumKit"));
    EXPECT_FALSE(shown("Pluck"));
}

TEST_F(Inspector, KnobDragIsOneStepAndShiftIsFine) {
    dragKnob(0, -40, false);
    EXPECT_NEAR(tr().synth.cutoff, 0.3f, 1e-5);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Synth param");
    app.history.clear();
    tr().synth.resonance = 0;
    dragKnob(1, -40, true);
    EXPECT_NEAR(tr().synth.resonance, 0.072f, 1e-5);
    app.history.clear();
    dragKnob(2, -400, false);
    EXPECT_EQ(tr().synth.attack, 1.0f);  // clamped
}

TEST_F(Inspector, KnobReleasedWhereItStartedRecordsNothing) {
    const InspectorGeometry& g = app.inspector.geo;
    const float x = g.knobX[3] + 22, y = g.knobY[3] + 20;
    ui.mouseMove(x, y);
    ui.frames(app, 1);
    ui.mouseDown();
    ui.frames(app, 1);
    ui.mouseMove(x, y - 30);
    ui.frames(app, 1);
    ui.mouseMove(x, y);
    ui.frames(app, 1);
    ui.mouseUp();
    ui.frames(app, 2);
    EXPECT_EQ(app.history.entries.size(), 0u);
    EXPECT_EQ(tr().synth.release, 0.0f);
}

TEST_F(Inspector, DoubleClickResetsOnlyANonZeroKnob) {
    const InspectorGeometry& g = app.inspector.geo;
    auto doubleClick = [&](int k) {
        for (int i = 0; i < 2; ++i) ui.click(app, g.knobX[k] + 22, g.knobY[k] + 20);
        ui.frames(app, 30);  // half a second: the next click starts afresh
    };
    doubleClick(0);
    EXPECT_EQ(app.history.entries.size(), 0u);
    setTrackSynthParam(app, track, 0, 0.4f);
    app.history.clear();
    ui.frames(app, 1);
    doubleClick(0);
    EXPECT_EQ(tr().synth.cutoff, 0.0f);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Synth param");
}

TEST_F(Inspector, TransposeRecordsOneStepAtTheRelease) {
    for (int v : {1, 4, 7, 3, 0}) transposeFrame(app, track, true, v);
    EXPECT_EQ(transposeShown(app, track), 0);
    transposeFrame(app, track, false, 0);
    EXPECT_EQ(app.history.entries.size(), 0u);  // back where it started

    for (int v : {2, 7}) transposeFrame(app, track, true, v);
    EXPECT_EQ(transposeShown(app, track), 7);
    EXPECT_EQ(tr().transpose, 0);  // live only
    transposeFrame(app, track, false, 7);
    EXPECT_EQ(tr().transpose, 7);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Set transpose");

    transposeFrame(app, track, false, -3);  // typed without holding: at once
    EXPECT_EQ(tr().transpose, -3);
    EXPECT_EQ(app.history.entries.size(), 2u);
}

TEST_F(Inspector, SoundFontPresetOutsideTheBankFallsBackToZero) {
    auto bank = std::make_unique<SoundFont>();
    bank->name = "Keys";
    bank->presetCount = 4;
    app.soundFonts.push_back(std::move(bank));
    setTrackInstrument(app, track, "Keys", 9);
    app.history.clear();
    ui.frames(app, 2);
    EXPECT_EQ(tr().program, 0);
    EXPECT_EQ(app.history.entries.size(), 0u);  // not an undo step
    EXPECT_FALSE(app.inspector.geo.knobsShown);  // knobs only for built-in instruments
}

TEST_F(Inspector, PresetOfABankThatIsNotLoadedIsKept) {
    setTrackInstrument(app, track, "Absent", 9);
    ui.frames(app, 2);
    EXPECT_EQ(tr().program, 9);
    EXPECT_EQ(tr().instrument, "Absent");
}

TEST(InspectorPresets, FilterMatchesAnyCaseAndEmptyMatchesAll) {
    struct Case {
        const char* filter;
        bool match;
    } cases[] = {{"", true}, {"piano", true}, {"GRAND", true}, {"000:001", false}, {"000:000 a", true}, {"x", false}};
    for (const Case& c : cases) EXPECT_EQ(presetFilterMatches("000:000 Acoustic Grand Piano", c.filter), c.match) << c.filter;
}

// Presets listed by name in bank and number order, filtered; a click is one undo step.
TEST_F(Inspector, SoundFontPresetsListByNameFilterAndChooseInOneStep) {
    auto bank = std::make_unique<SoundFont>();
    bank->name = "GM";
    // The file's order is not the list's: bank, then number.
    bank->presets = {{"Standard Kit", 128, 0}, {"Strings", 0, 48}, {"Acoustic Grand Piano", 0, 0}};
    bank->presetCount = 3;
    app.soundFonts.push_back(std::move(bank));
    setTrackInstrument(app, track, "GM", 2);
    app.history.clear();
    ui.frames(app, 2);
    const std::string list = qdtest::findWindowName("TRACK INSPECTOR/PresetList");
    ASSERT_FALSE(list.empty());
    std::vector<std::string> texts;
    for (const qdtest::DrawnLine& l : qdtest::drawnLines(list.c_str())) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{qdtest::unspaced("000:000 Acoustic Grand Piano"),
                                               qdtest::unspaced("000:048 Strings"),
                                               qdtest::unspaced("128:000 Standard Kit")}));

    std::snprintf(app.inspector.presetFilter, sizeof app.inspector.presetFilter, "STR");
    ui.frames(app, 2);
    const std::vector<qdtest::DrawnLine> lines = qdtest::drawnLines(list.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, qdtest::unspaced("000:048 Strings"));
    ui.click(app, lines[0].left + 4, (lines[0].top + lines[0].bottom) / 2);
    ui.frames(app, 1);
    EXPECT_EQ(tr().instrument, "GM");
    EXPECT_EQ(tr().program, 1);  // the preset's index in the bank
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Set instrument");
    app.undo();
    EXPECT_EQ(tr().program, 2);
}

TEST(InspectorNotes, ListedByStartForTheirPatternOnly) {
    Track t;
    for (auto [start, pattern] : {std::pair{1.0f, 0}, {0.5f, 0}, {0.25f, 3}, {0.75f, 0}}) {
        MidiNote n;
        n.start = start;
        n.pattern = pattern;
        t.notes.push_back(n);
    }
    std::vector<const MidiNote*> order = notesByStart(t, 0);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->start, 0.5f);
    EXPECT_EQ(order[1]->start, 0.75f);
    EXPECT_EQ(order[2]->start, 1.0f);
    order = notesByStart(t, 3);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0]->start, 0.25f);
}

// The NOTES tab lists the pattern the piano roll edits: the selected instance's.
TEST_F(Inspector, NotesTabListsTheSelectedInstancesPattern) {
    ui.useProgramLook();
    const int fill = addPattern(app.project, track, "Fill");
    for (int i = 0; i < 5; ++i) app.project.addMidiNote(track, MidiNote{0, 60 + i, float(i), 0.5f, 0.8f});
    for (int i = 0; i < 2; ++i) {
        MidiNote n{0, 40 + i, float(i), 0.5f, 0.8f};
        n.pattern = fill;
        app.project.addMidiNote(track, n);
    }
    MidiPatternClip inst{0, track, 4.0f, 2.0f};
    inst.pattern = fill;
    app.selectedPatternClip = app.project.addMidiClip(inst);
    ui.frames(app, 2);
    openNotesTab();
    auto shown = [] {
        std::string all;
        for (const qdtest::DrawnLine& l : qdtest::drawnLines("TRACK INSPECTOR")) all += l.text + "\n";
        return all;
    };
    std::string all = shown();
    EXPECT_NE(all.find("Fill(2notes)"), std::string::npos) << all;
    app.selectedPatternClip = 0;  // no instance: the track's first pattern
    ui.frames(app, 2);
    all = shown();
    EXPECT_NE(all.find("(5notes)"), std::string::npos) << all;
}

// In the docked panel (290 px at the default window size) every row of the NOTES
// list, its velocity included, is drawn inside the list.
TEST_F(Inspector, NotesRowsFitTheDockedPanel) {
    ui.useProgramLook();  // the program's 16 px font
    for (int i = 0; i < 30; ++i) {
        MidiNote n;
        n.pitch = 61 + i % 12;  // sharps too: the widest names
        n.start = 100.125f + float(i);
        n.length = 12.5f;
        n.velocity = 0.8f;
        app.project.addMidiNote(track, n);
    }
    ui.frames(app, 2);
    ImGuiWindow* panel = ImGui::FindWindowByName("TRACK INSPECTOR");
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(panel->Size.x, 300.0f) << "the inspector is docked at its narrow default width";
    openNotesTab();

    const std::string name = qdtest::findWindowName("TRACK INSPECTOR/NoteList");
    ImGuiWindow* list = ImGui::FindWindowByName(name.c_str());
    ASSERT_NE(list, nullptr);
    const std::vector<qdtest::DrawnLine> lines = qdtest::drawnLines(name.c_str());
    ASSERT_FALSE(lines.empty());
    std::string all;
    int velocities = 0;
    for (const qdtest::DrawnLine& l : lines) {
        all += l.text + "\n";
        EXPECT_LE(l.right, list->InnerClipRect.Max.x) << l.text;
        if (l.text.find("vel0.80") != std::string::npos) ++velocities;
    }
    EXPECT_GE(velocities, 5) << all;  // every visible row shows its whole velocity
    EXPECT_NE(all.find("len12.500"), std::string::npos) << all;
}

}  // namespace
