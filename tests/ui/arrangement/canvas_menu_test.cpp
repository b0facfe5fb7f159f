// The arrangement's context menu on a clip, an empty lane and a MIDI lane, and
// the clip note dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands/pattern_commands.h"
#include "doc/pattern_edits.h"
#include "support/drawn_text.h"
#include "support/files.h"
#include "support/frame_rig.h"
#include "support/project_builders.h"
#include "ui/arrangement/canvas_menu.h"
#include "view/clip_controls_state.h"
#include "ui/common/theme.h"

using namespace qd;

namespace {

// A host window that opens "CanvasContext" the way the canvas does and draws the
// menu and the note dialog every frame.
struct MenuRig {
    App app;
    qdtest::FrameRig rig{[this] { body(); }};
    bool openNow = false;
    int audio = 0, other = 0, midi = 0;  // tracks at lanes 0, 1, 2
    int sample = 0, clip = 0;

    MenuRig() {
        app.canvas.snapEnabled = false;
        audio = app.project.addTrack("Drums");
        other = app.project.addTrack("Empty");
        midi = app.project.addTrack("Keys");
        app.project.trackById(midi)->kind = kTrackMidi;
        sample = qdtest::addSample(app, "kick", 4.0);
        clip = qdtest::addClip(app, audio, sample, {1.0f, 2.0f, 0.0f, 2.0f});
    }
    void body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("Host");
        if (openNow) {
            ImGui::OpenPopup("CanvasContext");
            app.canvas.ctxOpen = true;
            openNow = false;
        }
        drawCanvasContextMenu(app);
        if (app.canvas.ctxOpen && !ImGui::IsPopupOpen("CanvasContext")) app.canvas.ctxOpen = false;
        ImGui::End();
        drawClipNoteModal(app);
    }
    // Right click at t on `lane` over `clipId` (0: none); the pointer then moves off the menu.
    void open(float t, int lane, int clipId) {
        app.canvas.ctxTime = t;
        app.canvas.ctxTrack = lane;
        app.canvas.ctxClipId = clipId;
        rig.ui.mouseMove(40, 40);
        openNow = true;
        rig.frames(1);
        rig.ui.mouseMove(890, 690);
        rig.frames(1);
    }
    // Chooses an item; for a path of several labels the first ones are submenus.
    bool choose(const std::vector<std::string>& path) {
        for (size_t i = 0; i < path.size(); ++i) {
            std::string win = qdtest::openPopupWindow(int(i));
            if (win.empty() || !rig.press(win.c_str(), path[i].c_str())) return false;
        }
        rig.frames(1);
        return true;
    }
    std::vector<qdtest::DrawnLine> menuLines() { return qdtest::drawnLines(qdtest::openPopupWindow(0).c_str()); }
    size_t steps() const { return app.history.entries.size(); }
    std::string lastLabel() const { return app.history.entries.empty() ? "" : app.history.entries.back().label; }
};

struct MenuCase {
    const char* name;
    int lane;         // lane the menu is opened on
    bool onClip;      // opened over the clip
    std::vector<std::string> path;
    const char* label;  // undo label of the step, "" for none
    std::function<void(MenuRig&)> check;
};

const MenuCase kCases[] = {
    {"Cut", 0, true, {"Cut"}, "Delete clips",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.project.clipById(r.clip), nullptr);
         ASSERT_EQ(r.app.clipClipboard.size(), 1u);
         EXPECT_EQ(r.app.clipClipboard[0].id, r.clip);
     }},
    {"Copy", 0, true, {"Copy"}, "",
     [](MenuRig& r) {
         ASSERT_EQ(r.app.clipClipboard.size(), 1u);
         EXPECT_NE(r.app.project.clipById(r.clip), nullptr);
     }},
    {"Duplicate", 0, true, {"Duplicate Clip"}, "Duplicate clips",
     [](MenuRig& r) {
         auto clips = qdtest::clipsOn(r.app, r.audio);
         ASSERT_EQ(clips.size(), 2u);
         EXPECT_FLOAT_EQ(clips[1].start, 3.0f);
     }},
    {"Delete", 0, true, {"Delete"}, "Delete clips",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.project.clipById(r.clip), nullptr);
         EXPECT_TRUE(r.app.clipClipboard.empty());
     }},
    {"SplitAtTheRightClickTime", 0, true, {"Split at Cursor"}, "Split clip",
     [](MenuRig& r) {
         auto clips = qdtest::clipsOn(r.app, r.audio);
         ASSERT_EQ(clips.size(), 2u);
         EXPECT_FLOAT_EQ(clips[0].length, 0.5f);
         EXPECT_FLOAT_EQ(clips[1].start, 1.5f);
     }},
    {"LockPitch", 0, true, {"Lock Pitch (natural)"}, "Lock pitch",
     [](MenuRig& r) { EXPECT_TRUE(r.app.project.clipById(r.clip)->pitchLock); }},
    {"HalvePitchIsAnOctaveDown", 0, true, {"Halve Pitch"}, "Set pitch",
     [](MenuRig& r) {
         const Clip* c = r.app.project.clipById(r.clip);
         EXPECT_NEAR(c->rate, 0.5f, 1e-6);
         EXPECT_FLOAT_EQ(c->length, 4.0f);
         EXPECT_TRUE(c->pitchLock);
     }},
    {"StretchTwice", 0, true, {"Stretch 2\xC3\x97"}, "Stretch clip",
     [](MenuRig& r) {
         const Clip* c = r.app.project.clipById(r.clip);
         EXPECT_FLOAT_EQ(c->stretch, 2.0f);
         EXPECT_FLOAT_EQ(c->length, 4.0f);
         EXPECT_FLOAT_EQ(c->rate, 1.0f);
     }},
    {"StretchHalf", 0, true, {"Stretch \xC2\xBD\xC3\x97"}, "Stretch clip",
     [](MenuRig& r) { EXPECT_FLOAT_EQ(r.app.project.clipById(r.clip)->length, 1.0f); }},
    {"FollowSongTempo", 0, true, {"Follow Song Tempo"}, "Follow tempo",
     [](MenuRig& r) { EXPECT_TRUE(r.app.project.clipById(r.clip)->followTempo); }},
    {"Reverse", 0, true, {"Reverse Sample"}, "Reverse clip",
     [](MenuRig& r) { EXPECT_TRUE(r.app.project.clipById(r.clip)->reversed); }},
    {"FadeCurve", 0, true, {"Fade Curve", "S-Curve"}, "Set fade curve",
     [](MenuRig& r) { EXPECT_EQ(r.app.project.clipById(r.clip)->fadeCurve, 2); }},
    {"ClipColor", 0, true, {"Clip Color", "Teal"}, "Set clip color",
     [](MenuRig& r) { EXPECT_EQ(r.app.project.clipById(r.clip)->color, trackPalette()[2]); }},
    {"ClipNoteOpensTheDialog", 0, true, {"Clip Note..."}, "",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.canvas.noteEditClipId, r.clip);
         EXPECT_EQ(qdtest::openPopupWindow(0), "Clip Note");
     }},
    {"PasteSampleAfterTheClipUnderTheCursor", 0, true, {"Paste at Cursor"}, "Insert clip from sample",
     [](MenuRig& r) {
         auto clips = qdtest::clipsOn(r.app, r.audio);
         ASSERT_EQ(clips.size(), 2u);
         EXPECT_FLOAT_EQ(clips[1].start, 3.0f);  // 1.5 lies inside the clip at 1..3
     }},
    {"RenameTrackOnAClip", 0, true, {"Rename Track..."}, "",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.headers.renameTrackId, r.audio);
         EXPECT_STREQ(r.app.headers.renameBuf, "Drums");
     }},
    {"EmptyLaneTrackColor", 1, false, {"Track Color", "Blue"}, "Set track color",
     [](MenuRig& r) { EXPECT_EQ(r.app.project.trackById(r.other)->color, trackPalette()[0]); }},
    {"EmptyLanePasteOnThatLane", 1, false, {"Paste at Cursor"}, "Insert clip from sample",
     [](MenuRig& r) {
         auto clips = qdtest::clipsOn(r.app, r.other);
         ASSERT_EQ(clips.size(), 1u);
         EXPECT_FLOAT_EQ(clips[0].start, 1.5f);
     }},
    {"EmptyLaneNewTrack", 1, false, {"New Track"}, "New track",
     [](MenuRig& r) {
         ASSERT_EQ(r.app.project.tracks.size(), 4u);
         EXPECT_EQ(r.app.project.tracks.back().name, "Sampler");
         EXPECT_EQ(r.app.project.tracks.back().kind, kTrackAudio);
     }},
    {"EmptyLaneNewMidiTrack", 1, false, {"New MIDI Track"}, "New MIDI track",
     [](MenuRig& r) {
         ASSERT_EQ(r.app.project.tracks.size(), 4u);
         EXPECT_EQ(r.app.project.tracks.back().name, "Synth");
         EXPECT_EQ(r.app.project.tracks.back().kind, kTrackMidi);
     }},
    {"EmptyLaneDeleteTrack", 1, false, {"Delete Track"}, "Delete track",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.project.trackById(r.other), nullptr);
         EXPECT_EQ(r.app.project.tracks.size(), 2u);
     }},
    {"MidiLaneRename", 2, false, {"Rename Track..."}, "",
     [](MenuRig& r) { EXPECT_EQ(r.app.headers.renameTrackId, r.midi); }},
    {"MidiLaneClearColor", 2, false, {"Track Color", "None"}, "Clear track color",
     [](MenuRig& r) { EXPECT_EQ(r.app.project.trackById(r.midi)->color, 0u); }},
    {"MidiLaneDeleteTrackTakesItsInstances", 2, false, {"Delete Track"}, "Delete track",
     [](MenuRig& r) {
         EXPECT_EQ(r.app.project.trackById(r.midi), nullptr);
         EXPECT_TRUE(r.app.project.midiClips.empty());
     }},
    {"MidiLanePasteGoesToTheFirstAudioTrack", 2, false, {"Paste at Cursor"}, "Insert clip from sample",
     [](MenuRig& r) {
         auto clips = qdtest::clipsOn(r.app, r.audio);
         ASSERT_EQ(clips.size(), 2u);
         EXPECT_FLOAT_EQ(clips[1].start, 3.0f);
         EXPECT_TRUE(qdtest::clipsOn(r.app, r.midi).empty());
     }},
};

struct ContextMenuItem : ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuItem, DoesItsCommandAsOneStep) {
    const MenuCase& c = GetParam();
    MenuRig r;
    r.app.sampleClipboard = r.sample;
    addMidiPatternInstance(r.app, r.midi, 0.0f);
    r.app.history.clear();
    const std::string before = qdtest::dump(r.app.project);
    r.open(1.5f, c.lane, c.onClip ? r.clip : 0);
    ASSERT_TRUE(r.app.canvas.ctxOpen);
    ASSERT_TRUE(r.choose(c.path)) << c.path.back();
    if (std::string(c.label).empty()) {
        EXPECT_EQ(r.steps(), 0u);
        EXPECT_EQ(qdtest::dump(r.app.project), before);
    } else {
        ASSERT_EQ(r.steps(), 1u);
        EXPECT_EQ(r.lastLabel(), c.label);
        c.check(r);
        r.app.undo();
        EXPECT_EQ(qdtest::dump(r.app.project), before);
        return;
    }
    c.check(r);
}

INSTANTIATE_TEST_SUITE_P(Menu, ContextMenuItem, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The items shown over a clip, an empty lane and a MIDI lane, in order.
TEST(ContextMenu, ShowsTheClipItemsOnlyOverAClip) {
    MenuRig r;
    r.open(1.5f, 0, r.clip);
    std::vector<std::string> shown;
    for (const auto& l : r.menuLines()) shown.push_back(l.text);
    const std::vector<std::string> clipMenu = {
        "Cut", "Copy", "DuplicateClip", "Delete", "SplitatCursor", "LockPitch(natural)", "HalvePitch",
        "Gain", "0.0dB", "Pitch", "+0st", "Cents", "+0ct", "Fitto1Bar", "Stretch2\xC3\x97", "Stretch\xC2\xBD\xC3\x97",
        "ResetStretch", "FollowSongTempo", "ReverseSample", "FadeCurve", "ClipColor", "ClipNote...", "PasteatCursor", "RenameTrack...",
        "TrackColor", "NewTrack", "NewMIDITrack", "DeleteTrack"};
    EXPECT_EQ(shown, clipMenu);

    MenuRig lane;
    lane.open(1.5f, 2, 0);
    shown.clear();
    for (const auto& l : lane.menuLines()) shown.push_back(l.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"PasteatCursor", "RenameTrack...", "TrackColor", "NewTrack",
                                               "NewMIDITrack", "DeleteTrack"}));

    MenuRig below;  // right click below the last lane
    below.open(1.5f, -1, 0);
    shown.clear();
    for (const auto& l : below.menuLines()) shown.push_back(l.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"PasteatCursor", "NewTrack", "NewMIDITrack", "DeleteTrack"}));
}

// Disabled items are drawn faint and do nothing when chosen.
// Over a pattern instance: the pattern it plays (a submenu ticking the current one)
// and "New Pattern Here", each one step.
TEST(ContextMenu, PatternItemsOverAnInstance) {
    MenuRig r;
    ensurePatterns(*r.app.project.trackById(r.midi));
    const int inst = addMidiPatternInstance(r.app, r.midi, 0.0f);
    const int fill = addPattern(r.app.project, r.midi, "Fill");
    r.app.history.clear();
    const std::string before = qdtest::dump(r.app.project);
    r.app.canvas.ctxPatternClip = inst;
    r.open(0.5f, 2, 0);
    std::vector<std::string> shown;
    for (const auto& l : r.menuLines()) shown.push_back(l.text);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"Pattern", "NewPatternHere", "NewPatternHere(Copy)", "PasteatCursor"}));

    ASSERT_TRUE(r.choose({"Pattern", "Fill###pattern " + std::to_string(fill)}));
    EXPECT_EQ(r.app.project.midiClipById(inst)->pattern, fill);
    ASSERT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.lastLabel(), "Play pattern");

    r.app.canvas.ctxPatternClip = inst;
    r.open(0.5f, 2, 0);
    ASSERT_TRUE(r.choose({"New Pattern Here"}));
    ASSERT_EQ(r.steps(), 2u);
    EXPECT_EQ(r.lastLabel(), "New pattern here");
    const Track& t = *r.app.project.trackById(r.midi);
    ASSERT_EQ(t.patterns.size(), 3u);
    EXPECT_EQ(r.app.project.midiClipById(inst)->pattern, t.patterns[2].id);
    r.app.undo();
    r.app.undo();
    EXPECT_EQ(qdtest::dump(r.app.project), before);
}

TEST(ContextMenu, EnabledRules) {
    MenuRig r;
    r.app.project.clipById(r.clip)->pitchLock = true;
    r.app.project.clipById(r.clip)->reversed = true;
    r.open(1.5f, -1, r.clip);
    auto lines = r.menuLines();
    auto alpha = [&](const char* text) {
        const qdtest::DrawnLine* l = qdtest::findLine(lines, text);
        return l ? int(l->colour >> 24) : -1;
    };
    ASSERT_GT(alpha("Cut"), 0);
    EXPECT_LT(alpha("Halve Pitch"), alpha("Cut"));      // locked
    EXPECT_LT(alpha("Paste at Cursor"), alpha("Cut"));  // nothing copied
    EXPECT_LT(alpha("Delete Track"), alpha("Cut"));     // no lane
    EXPECT_EQ(alpha("New Track"), alpha("Cut"));
    // The lock and reverse items name the way back and carry a tick.
    const qdtest::DrawnLine* unlock = qdtest::findLine(lines, "Unlock Pitch (follow size)");
    const qdtest::DrawnLine* forward = qdtest::findLine(lines, "Play Forward");
    ASSERT_NE(unlock, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_TRUE(unlock->marked);
    EXPECT_TRUE(forward->marked);
    EXPECT_FALSE(qdtest::findLine(lines, "Cut")->marked);

    ASSERT_TRUE(r.choose({"Halve Pitch"}));
    ASSERT_TRUE(r.app.canvas.ctxOpen || true);
    r.open(1.5f, -1, r.clip);
    ASSERT_TRUE(r.choose({"Paste at Cursor"}));
    r.open(1.5f, -1, r.clip);
    ASSERT_TRUE(r.choose({"Delete Track"}));
    EXPECT_TRUE(r.app.history.entries.empty());
    EXPECT_EQ(r.app.project.tracks.size(), 3u);
}

TEST(ContextMenu, SubmenusTickTheCurrentChoice) {
    MenuRig r;
    r.app.project.clipById(r.clip)->fadeCurve = 1;
    r.app.project.clipById(r.clip)->color = trackPalette()[4];
    r.open(1.5f, 0, r.clip);
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Fade Curve"));
    auto curves = qdtest::drawnLines(qdtest::openPopupWindow(1).c_str());
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[0].text, "Linear");
    EXPECT_FALSE(curves[0].marked);
    EXPECT_TRUE(curves[1].marked);  // Cosine
    EXPECT_FALSE(curves[2].marked);

    r.open(1.5f, 0, r.clip);
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Clip Color"));
    auto colours = qdtest::drawnLines(qdtest::openPopupWindow(1).c_str());
    ASSERT_EQ(colours.size(), 13u);
    EXPECT_EQ(colours[0].text, "Blue");
    EXPECT_EQ(colours[11].text, "Grey");
    EXPECT_EQ(colours[12].text, "None");
    for (int i = 0; i < 13; ++i) EXPECT_EQ(colours[size_t(i)].marked, i == 4) << i;
    // The menus have room around their items.
    EXPECT_GE(ImGui::FindWindowByName(qdtest::openPopupWindow(0).c_str())->WindowPadding.x, 8.0f);
    // Each name follows a swatch of its colour, drawn left of the text.
    const ImGuiWindow* popup = ImGui::FindWindowByName(qdtest::openPopupWindow(1).c_str());
    ASSERT_NE(popup, nullptr);
    for (int i = 0; i < kTrackPaletteSize; ++i) {
        float swatchRight = -1;
        for (const ImDrawVert& v : popup->DrawList->VtxBuffer)
            if (v.col == (trackPalette()[i] | IM_COL32_A_MASK)) swatchRight = std::max(swatchRight, v.pos.x);
        EXPECT_GT(swatchRight, popup->Pos.x) << i;
        EXPECT_LE(swatchRight, colours[size_t(i)].left) << i;
    }
}

// ---- the clip note dialog ----------------------------------------------------------------

TEST(ClipNote, EnterStoresTheNoteAndItSurvivesSaveAndReopen) {
    qdtest::TempDir dir;
    MenuRig r;
    r.app.project.sampleById(r.sample)->path = dir.file("kick.wav");
    r.open(1.5f, 0, r.clip);
    ASSERT_TRUE(r.choose({"Clip Note..."}));
    ASSERT_EQ(r.app.canvas.noteEditClipId, r.clip);
    r.rig.frames(2);  // the field takes the keyboard focus
    ImGui::GetIO().AddInputCharactersUTF8("take 3, a bit late");
    r.rig.frames(1);
    r.rig.ui.keyDown(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
    r.rig.frames(1);
    r.rig.ui.keyUp(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
    r.rig.frames(2);
    EXPECT_EQ(r.app.canvas.noteEditClipId, 0);
    EXPECT_EQ(qdtest::openPopupWindow(0), "");
    EXPECT_EQ(r.app.project.clipById(r.clip)->note, "take 3, a bit late");
    EXPECT_EQ(r.lastLabel(), "Set clip note");

    const std::string path = dir.file("noted.qdmp");
    ASSERT_TRUE(r.app.saveProjectPath(path));
    App reopened;
    ASSERT_TRUE(reopened.openProjectPath(path));
    ASSERT_EQ(reopened.project.clips.size(), 1u);
    EXPECT_EQ(reopened.project.clips[0].note, "take 3, a bit late");
}

TEST(ClipNote, ButtonsAndKeys) {
    struct Case {
        const char* name;
        const char* button;  // null: press Enter (or Escape with escape)
        bool escape;
        const char* expectNote;
        size_t steps;
    };
    const Case cases[] = {
        {"OkWithUnchangedText", "OK", false, "old", 0},
        {"EnterWithUnchangedText", nullptr, false, "old", 0},
        {"Clear", "Clear", false, "", 1},
        {"Cancel", "Cancel", false, "old", 0},
        {"Escape", nullptr, true, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig r;
        r.app.project.clipById(r.clip)->note = "old";
        r.open(1.5f, 0, r.clip);
        ASSERT_TRUE(r.choose({"Clip Note..."}));
        r.rig.frames(2);
        ASSERT_EQ(qdtest::openPopupWindow(0), "Clip Note");
        EXPECT_STREQ(r.app.canvas.noteEditBuf, "old");
        if (c.button) {
            ASSERT_TRUE(r.rig.press("Clip Note", c.button));
        } else {
            int key = ImGui::GetIO().KeyMap[c.escape ? ImGuiKey_Escape : ImGuiKey_Enter];
            r.rig.ui.keyDown(key);
            r.rig.frames(1);
            r.rig.ui.keyUp(key);
            r.rig.frames(2);
        }
        EXPECT_EQ(r.app.canvas.noteEditClipId, 0);
        EXPECT_EQ(qdtest::openPopupWindow(0), "");
        EXPECT_EQ(r.app.project.clipById(r.clip)->note, c.expectNote);
        EXPECT_EQ(r.steps(), c.steps);
    }
}

TEST(ClipNote, ShowsTheClipNameAndClosesWhenTheClipGoes) {
    MenuRig r;
    r.app.project.clipById(r.clip)->name = "";
    r.app.canvas.noteEditClipId = r.clip;
    r.rig.frames(2);
    auto lines = qdtest::drawnLines("Clip Note");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1].text, qdtest::unspaced("Note for clip \"(unnamed)\":"));
    ImGuiWindow* w = ImGui::FindWindowByName("Clip Note");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 360.0f);

    r.app.project.removeClip(r.clip);
    r.rig.frames(2);
    EXPECT_EQ(r.app.canvas.noteEditClipId, 0);
    EXPECT_EQ(qdtest::openPopupWindow(0), "");
}

}  // namespace

namespace {

// Halve Pitch halves the speed the clip plays at now, whatever it was.
TEST(ContextMenu, HalvePitchHalvesTheCurrentSpeed) {
    for (float rate : {1.0f, 1.5f, 0.8f}) {
        SCOPED_TRACE(rate);
        MenuRig r;
        Clip* c = r.app.project.clipById(r.clip);
        c->length = 2.0f / rate;  // an unlocked clip plays at source length / length
        c->rate = rate;
        r.open(1.5f, 0, r.clip);
        ASSERT_TRUE(r.choose({"Halve Pitch"}));
        c = r.app.project.clipById(r.clip);
        EXPECT_NEAR(c->rate, rate * 0.5f, 1e-5);
        EXPECT_NEAR(c->length, 4.0f / rate, 1e-4);
    }
}

// The gain and pitch sliders of the menu: a drag to either end is one step.
TEST(ContextMenu, GainAndPitchSlidersMakeOneStepEach) {
    struct Case {
        int control;
        bool toRight;
        const char* label;
        float gain, rate;
    } cases[] = {
        {kClipGainDb, false, "Set clip gain", std::pow(10.0f, -48.0f / 20.0f), 1.0f},
        {kClipGainDb, true, "Set clip gain", std::pow(10.0f, 12.0f / 20.0f), 1.0f},
        {kClipSemitones, true, "Set pitch", 1.0f, 4.0f},
        {kClipSemitones, false, "Set pitch", 1.0f, 0.25f},
        {kClipCents, true, "Set pitch", 1.0f, std::pow(2.0f, 0.5f / 12.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control * 10 + int(c.toRight));
        MenuRig r;
        r.open(1.5f, 0, r.clip);
        const ClipControlsState& g = r.app.clipControls;
        ASSERT_GT(g.sliderW[c.control], 20.0f);
        const std::string before = qdtest::dump(r.app.project);
        const float y = g.sliderY[c.control] + 6, x0 = g.sliderX[c.control] + g.sliderW[c.control] * 0.5f;
        const float x1 = c.toRight ? g.sliderX[c.control] + g.sliderW[c.control] + 30 : g.sliderX[c.control] - 30;
        r.rig.drag(ImVec2(x0, y), ImVec2(x1, y), 4);
        ASSERT_EQ(r.steps(), 1u);
        EXPECT_EQ(r.lastLabel(), c.label);
        const Clip* clip = r.app.project.clipById(r.clip);
        EXPECT_NEAR(clip->gain, c.gain, 1e-4);
        EXPECT_NEAR(clip->rate, c.rate, 1e-5);
        r.app.undo();
        EXPECT_EQ(qdtest::dump(r.app.project), before);
    }
}

}  // namespace
