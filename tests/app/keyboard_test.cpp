// Global keyboard shortcuts driven through real frames: which key does what,
// the order of the modifier rules, and the guards that keep keys away while
// text is typed, a popup is open or the piano roll has focus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shortcuts.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

using namespace qd;

namespace {

class Keys : public testing::Test {
protected:
    qdtest::TempHome tempHome;
    const std::string& home = tempHome.path;
    qdtest::UiHarness ui{1280, 820};
    App app;
    int trackId = 0, clipId = 0;

    void SetUp() override {
        trackId = app.project.addTrack("Drums");
        Clip c;
        c.trackId = trackId;
        c.start = 1;
        c.length = 2;
        c.id = clipId = app.project.nextId++;
        app.project.clips.push_back(c);
    }
    // Press `key` with the given modifiers for one frame, then release it.
    // focusPianoRoll: the piano roll had focus in the frame before (its panel
    // keeps the flag; it is closed here so that the flag is the test's).
    void press(int key, bool ctrl = false, bool shift = false, bool focusPianoRoll = false) {
        if (focusPianoRoll) {
            app.pianoRoll.open = false;
            app.pianoRoll.focused = true;
        }
        ui.mods(ctrl, shift);
        ui.tapKey(app, key);
        ui.mods(false, false);
    }
    int undoSteps() const { return app.history.cursor; }
};

}  // namespace

TEST_F(Keys, UndoRedoNeedCtrl) {
    app.doChange("Set tempo", [&] { setTempo(app, 140); });
    press(GLFW_KEY_Z, false, true);  // Shift+Z alone does nothing
    EXPECT_FLOAT_EQ(app.project.bpm, 140);
    press(GLFW_KEY_Z, true);  // Ctrl+Z undoes
    EXPECT_FLOAT_EQ(app.project.bpm, 120);
    press(GLFW_KEY_Z);  // Z alone does nothing
    EXPECT_FLOAT_EQ(app.project.bpm, 120);
    press(GLFW_KEY_Z, true, true);  // Ctrl+Shift+Z redoes
    EXPECT_FLOAT_EQ(app.project.bpm, 140);
}

TEST_F(Keys, CtrlSSavesAtOnceWhenTheProjectHasAPath) {
    std::string path = home + "/song.qdmp";
    app.project.path = path;
    press(GLFW_KEY_S, true);
    EXPECT_FALSE(app.fileDialog.open);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "saved without the browser";
    EXPECT_TRUE(app.canvas.snapEnabled) << "Ctrl+S is not the snap key";

    App fresh;  // without a path, Ctrl+S asks where
    ui.mods(true, false);
    ui.tapKey(fresh, GLFW_KEY_S);
    EXPECT_TRUE(fresh.fileDialog.open);
    ui.mods(false, false);
}

TEST_F(Keys, FileShortcutsSetThePendingAction) {
    struct Case {
        int key;
        bool shift;
        const char* title;
    };
    const Case cases[] = {
        {GLFW_KEY_S, true, "Save Project As"},
        {GLFW_KEY_O, false, "Open Project"},
    };
    for (const Case& c : cases) {
        qdtest::UiHarness own;  // the browser of one case stays open in its context
        App a;
        own.mods(true, c.shift);
        own.tapKey(a, c.key);
        EXPECT_TRUE(a.fileDialog.open) << c.title;
        EXPECT_EQ(a.fileDialog.title, c.title);
    }
    ImGui::SetCurrentContext(ui.ctx);
    press(GLFW_KEY_Q, true);
    EXPECT_FALSE(app.running);
}

TEST_F(Keys, PlainKeys) {
    press(GLFW_KEY_SPACE);
    EXPECT_TRUE(app.playing);
    press(GLFW_KEY_SPACE);
    EXPECT_FALSE(app.playing);
    app.playhead = 5;
    app.startedClips[clipId] = 1;
    press(GLFW_KEY_HOME);
    EXPECT_FLOAT_EQ(app.playhead, 0);
    EXPECT_TRUE(app.startedClips.empty());
    press(GLFW_KEY_F2);
    EXPECT_EQ(app.canvas.activeTool, 1);
    press(GLFW_KEY_F1);
    EXPECT_EQ(app.canvas.activeTool, 0);
    press(GLFW_KEY_S);
    EXPECT_FALSE(app.canvas.snapEnabled);
    press(GLFW_KEY_G);
    EXPECT_FALSE(app.canvas.showGrid);
    press(GLFW_KEY_R);
    EXPECT_TRUE(app.recorder.armed);
    press(GLFW_KEY_R);
    EXPECT_FALSE(app.recorder.armed);
    EXPECT_EQ(undoSteps(), 0) << "none of these is an edit";
}

TEST_F(Keys, ClipboardAndSelectionKeys) {
    press(GLFW_KEY_A, true);
    EXPECT_EQ(app.selectedClips.count(clipId), 1u);
    press(GLFW_KEY_C, true);
    EXPECT_EQ(app.clipClipboard.size(), 1u);
    press(GLFW_KEY_D, true);
    EXPECT_EQ(app.project.clips.size(), 2u);
    press(GLFW_KEY_DELETE);
    EXPECT_EQ(app.project.clips.size(), 1u);
    app.playhead = 10;
    press(GLFW_KEY_V, true);
    EXPECT_EQ(app.project.clips.size(), 2u);
    app.selectedClips = {clipId};
    press(GLFW_KEY_X, true);
    EXPECT_EQ(app.project.clips.size(), 1u);
    EXPECT_EQ(app.clipClipboard.size(), 1u);
}

TEST_F(Keys, PianoRollFocusKeepsItsKeys) {
    app.selectedClips = {clipId};
    press(GLFW_KEY_S, false, false, true);
    EXPECT_FALSE(app.pianoRoll.snap);
    EXPECT_TRUE(app.canvas.snapEnabled) << "only the piano-roll snap toggles";
    press(GLFW_KEY_C, true, false, true);
    EXPECT_TRUE(app.clipClipboard.empty()) << "Ctrl+C does not copy arrangement clips";
    press(GLFW_KEY_DELETE, false, false, true);
    press(GLFW_KEY_X, true, false, true);
    EXPECT_EQ(app.project.clips.size(), 1u);
    Clip far = app.project.clips[0];  // something to play
    far.id = app.project.nextId++;
    far.start = 30;
    app.project.clips.push_back(far);
    press(GLFW_KEY_SPACE, false, false, true);  // no MIDI track selected: the transport toggles
    EXPECT_TRUE(app.playing);
}

TEST_F(Keys, SpaceInThePianoRollAuditionsItsPattern) {
    int midi = addMidiTrack(app, "Keys");
    addPianoNote(app, midi, 60, 0, 0.5f, 0.8f);
    addMidiPatternInstance(app, midi, 4);
    app.selectedMidiTrack = midi;
    press(GLFW_KEY_SPACE, false, false, true);
    EXPECT_TRUE(app.playing);
    EXPECT_EQ(app.auditionTrack, midi);
    EXPECT_GE(app.auditionEnd, 0);
    press(GLFW_KEY_SPACE, false, false, true);  // the same audition again: it stops
    EXPECT_FALSE(app.playing);
    EXPECT_LT(app.auditionEnd, 0);
}

TEST_F(Keys, TypingKeepsDeleteAndSpaceInTheTextField) {
    char name[64] = "Drums";
    bool focus = true;
    app.selectedClips = {clipId};
    auto frame = [&] {
        ui.frame([&] {
            app.frameOne();
            ImGui::Begin("name field");
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            ImGui::InputText("##name", name, sizeof name);
            ImGui::End();
        });
    };
    frame();
    frame();
    ui.keyDown(GLFW_KEY_END);  // the focused field starts with its text selected
    frame();
    ui.keyUp(GLFW_KEY_END);
    frame();
    // Space types a blank (the window system sends the key and the character).
    ui.keyDown(GLFW_KEY_SPACE);
    ui.io().AddInputCharacter(' ');
    frame();
    ui.keyUp(GLFW_KEY_SPACE);
    frame();
    // Home, then Delete removes the first letter.
    for (int key : {GLFW_KEY_HOME, GLFW_KEY_DELETE}) {
        ui.keyDown(key);
        frame();
        ui.keyUp(key);
        frame();
    }
    EXPECT_STREQ(name, "rums ");
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.project.clips.size(), 1u);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(Keys, GuardsBlockEverythingButF12) {
    struct Guard {
        const char* what;
        void (*set)(App&);
    };
    const Guard guards[] = {
        {"file browser open", [](App& a) { a.openFileDialog(false, "Open Project", "*.*", "."); }},
        {"calibration probe", [](App& a) { a.mouse.probe = true; }},
        {"About dialog (a popup)", [](App& a) { a.dialogs.aboutOpen = true; }},
    };
    for (const Guard& g : guards) {
        App a;
        g.set(a);
        ui.frames(a, 2);
        ui.tapKey(a, GLFW_KEY_SPACE);
        ui.tapKey(a, GLFW_KEY_G);
        EXPECT_FALSE(a.playing) << g.what;
        EXPECT_TRUE(a.canvas.showGrid) << g.what;
    }
}

TEST_F(Keys, F12TogglesThePointerOverlayAndMarksCalibrationSeen) {
    app.mouse.debugMouse = true;  // first run: overlay and probe
    app.mouse.probe = true;
    app.mouse.probeStep = 1;
    press(GLFW_KEY_F12);
    EXPECT_FALSE(app.mouse.debugMouse);
    EXPECT_FALSE(app.mouse.probe);
    EXPECT_EQ(app.mouse.probeStep, 0);
    EXPECT_TRUE(app.mouse.calibSeen);
    App next;  // the next start does not show the probe again
    next.loadConfig();
    EXPECT_TRUE(next.mouse.calibSeen);
    press(GLFW_KEY_F12);
    EXPECT_TRUE(app.mouse.debugMouse);
}

namespace {

// A key event as the window delivers it: the program's key callback, then the GUI
// backend's, which keeps the held keys and reads the modifiers from them.
void deliver(App& app, int key, int action, int mods) {
    keyEvent(app, key, action, mods);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = action != GLFW_RELEASE;
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
}

struct KeyEvent {
    int key, action, mods;
};

}  // namespace

// Events that reach the program between two frames, as a fast typist or xdotool
// sends them: each shortcut takes the modifiers its own key went down with, even
// when they were released before the frame saw the key.
TEST_F(Keys, ModifiersAreTheOnesHeldWhenTheKeyWentDown) {
    const int C = GLFW_MOD_CONTROL, S = GLFW_MOD_SHIFT;
    const int ctrl = GLFW_KEY_LEFT_CONTROL, shift = GLFW_KEY_LEFT_SHIFT;
    const int P = GLFW_PRESS, R = GLFW_RELEASE;
    struct Case {
        const char* name;
        std::vector<std::vector<KeyEvent>> frames;  // the events before each frame
        bool undoFirst;  // the tempo change is undone before the keys
        bool saved, snap;
        float bpm;
    };
    const Case cases[] = {
        {"Ctrl down, then S down and up and Ctrl up before the next frame",
         {{{ctrl, P, 0}}, {{GLFW_KEY_S, P, C}, {GLFW_KEY_S, R, C}, {ctrl, R, C}}, {}},
         false, true, true, 140},
        {"the whole Ctrl+S chord between two frames",
         {{{ctrl, P, 0}, {GLFW_KEY_S, P, C}, {GLFW_KEY_S, R, C}, {ctrl, R, C}}, {}},
         false, true, true, 140},
        {"Ctrl+Z typed fast",
         {{{ctrl, P, 0}}, {{GLFW_KEY_Z, P, C}, {GLFW_KEY_Z, R, C}, {ctrl, R, C}}, {}},
         false, false, true, 120},
        {"S down, then Ctrl down before the frame: S alone",
         {{{GLFW_KEY_S, P, 0}, {ctrl, P, 0}}, {{GLFW_KEY_S, R, C}, {ctrl, R, C}}, {}},
         false, false, false, 140},
        {"Shift+Ctrl+Z typed fast is redo, not undo",
         {{{ctrl, P, 0}, {shift, P, C}}, {{GLFW_KEY_Z, P, C | S}, {GLFW_KEY_Z, R, C | S}, {shift, R, C | S}, {ctrl, R, C}}, {}},
         true, false, true, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home + "/fast.qdmp";
        std::remove(path.c_str());
        App a;
        a.project.addTrack("Drums");
        a.project.path = path;
        a.doChange("Set tempo", [&] { setTempo(a, 140); });
        if (c.undoFirst) a.undo();
        for (const std::vector<KeyEvent>& events : c.frames) {
            for (const KeyEvent& e : events) deliver(a, e.key, e.action, e.mods);
            holdShortKeyPresses(a);
            ui.frames(a, 1);
        }
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.saved);
        EXPECT_EQ(a.canvas.snapEnabled, c.snap);
        EXPECT_EQ(a.project.bpm, c.bpm);
    }
}

// The loop and zoom keys of the shortcut table do what it says.
TEST_F(Keys, LoopAndZoomKeys) {
    struct Case {
        int key;
        bool pianoFocus;
        bool loopOn;
        float zoom;  // 0: the fit of the song
    } cases[] = {
        {GLFW_KEY_L, false, true, 52},          // a bar from the playhead, on
        {GLFW_KEY_L, false, false, 52},         // off again
        {GLFW_KEY_EQUAL, false, false, 52 * 1.18f},
        {GLFW_KEY_MINUS, false, false, 52 * 1.18f * 0.85f},
        {GLFW_KEY_MINUS, false, false, 52 * 1.18f * 0.85f * 0.85f},
        {GLFW_KEY_EQUAL, true, false, 52 * 1.18f * 0.85f * 0.85f},  // the piano roll keeps its own zoom
        {GLFW_KEY_F, false, false, 0},
    };
    app.canvas.zoom = 52;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        press(c.key, false, false, c.pianoFocus);
        EXPECT_EQ(app.project.loopEnabled, c.loopOn);
        if (c.zoom > 0) EXPECT_NEAR(app.canvas.zoom, c.zoom, 0.01f);
        else EXPECT_GT(std::fabs(app.canvas.zoom - 52 * 1.18f * 0.85f * 0.85f), 0.01f);
    }
    EXPECT_EQ(app.history.entries.size(), 2u);  // the loop's two steps
    bool listed[3] = {};
    for (const Shortcut& s : kShortcuts) {
        listed[0] |= std::strcmp(s.keys, "L") == 0;
        listed[1] |= std::strcmp(s.keys, "= / -") == 0;
        listed[2] |= std::strcmp(s.keys, "F") == 0;
    }
    EXPECT_TRUE(listed[0] && listed[1] && listed[2]);
}
