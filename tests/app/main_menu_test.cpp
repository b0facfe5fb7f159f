// The main menu driven through real frames: items found by moving the
// pointer over the menu bar and the open menu, then clicked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "ui/common/main_menu.h"
#include "app/shortcuts.h"
#include "support/drawn_text.h"
#include "support/item_finder.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

using namespace qd;

namespace {

struct MenuRig {
    qdtest::TempHome home;
    qdtest::UiHarness ui{1280, 820};
    App app;
    void frame() { ui.frames(app, 1); }
    void press(ImVec2 p) {
        ui.mouseMove(p.x, p.y);
        frame();
        ui.mouseDown();
        frame();
        ui.mouseUp();
        frame();
    }
    // Clicks the button `button` of the open dialog `dialog`.
    bool closeDialog(const char* dialog, const char* button) {
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(dialog);
        if (!w) return false;
        ImVec2 p = qdtest::findItemOnColumn(ui, [&] { frame(); }, dialog, qdtest::itemId(dialog, button), w->Pos.x + 20);
        if (p.x < 0) return false;
        press(p);
        return true;
    }
    // Opens menu `menu` of the menu bar and clicks its item `item`; false when
    // either cannot be hovered (absent or disabled).
    // Opens menu `menu` of the menu bar; its window, or null when it cannot be opened.
    ImGuiWindow* openMenu(const char* menu) {
        frame();
        ImGuiWindow* host = ImGui::FindWindowByName("##DorvGod");
        if (!host) return nullptr;
        ImGuiID barScope = ImHashStr("##menubar", 0, host->ID);
        ImRect bar = host->MenuBarRect();
        ImVec2 m = qdtest::findItemOnRow(ui, [&] { frame(); }, "##DorvGod", ImHashStr(menu, 0, barScope),
                                         (bar.Min.y + bar.Max.y) * 0.5f);
        if (m.x < 0) return nullptr;
        press(m);
        ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_00");
        return popup && popup->Active ? popup : nullptr;
    }
    bool choose(const char* menu, const char* item) {
        ImGuiWindow* popup = openMenu(menu);
        if (!popup) return false;
        ImVec2 p = qdtest::findItemOnColumn(ui, [&] { frame(); }, "##Menu_00", qdtest::itemId("##Menu_00", item),
                                            popup->Pos.x + 30);
        if (p.x < 0) {
            ui.mouseMove(1000, 700);  // close the menu by clicking elsewhere
            press(ImVec2(1000, 700));
            return false;
        }
        press(p);
        if (ImGuiWindow* still = ImGui::FindWindowByName("##Menu_00"); still && still->Active)
            press(ImVec2(1000, 700));  // a disabled item leaves the menu open
        return true;
    }
    // Opens menu `menu`, hovers its submenu `sub` and clicks the submenu's `item`.
    bool chooseIn(const char* menu, const char* sub, const char* item) {
        ImGuiWindow* popup = openMenu(menu);
        if (!popup) return false;
        ImVec2 s = qdtest::findItemOnColumn(ui, [&] { frame(); }, "##Menu_00", qdtest::itemId("##Menu_00", sub),
                                            popup->Pos.x + 30);
        if (s.x < 0) return false;
        ui.mouseMove(s.x, s.y);
        ui.frames(app, 3);
        ImGuiWindow* subw = ImGui::FindWindowByName("##Menu_01");
        if (!subw || !subw->Active) return false;
        ImVec2 p = qdtest::findItemOnColumn(ui, [&] { frame(); }, "##Menu_01", qdtest::itemId("##Menu_01", item),
                                            subw->Pos.x + 30);
        if (p.x < 0) return false;
        press(p);
        return true;
    }
};

}  // namespace

TEST(MainMenu, ZoomInTwiceOutAndGridDivision) {
    MenuRig r;
    ASSERT_TRUE(r.choose("Options", "Zoom In"));
    ASSERT_TRUE(r.choose("Options", "Zoom In"));
    EXPECT_NEAR(r.app.canvas.zoom, 72.4f, 0.05f);
    r.app.canvas.zoom = 4;
    ASSERT_TRUE(r.choose("Options", "Zoom Out"));
    EXPECT_FLOAT_EQ(r.app.canvas.zoom, 4);
    ASSERT_TRUE(r.choose("Options", "Auto"));
    EXPECT_EQ(r.app.canvas.gridUnit, -1);
    ASSERT_TRUE(r.choose("Options", "1/16"));
    EXPECT_EQ(r.app.canvas.gridUnit, 4);
    ASSERT_TRUE(r.choose("Options", "Grid Division"));  // a heading
    EXPECT_EQ(r.app.canvas.gridUnit, 4);
    ASSERT_TRUE(r.choose("Options", "Snap to Grid"));
    EXPECT_FALSE(r.app.canvas.snapEnabled);
}

TEST(MainMenu, ZoomFitShowsTheWholeProjectInTheLanes) {
    MenuRig r;
    Clip c;
    c.start = 2;
    c.length = 8;
    r.app.project.clips.push_back(c);
    ASSERT_TRUE(r.choose("Options", "Zoom Fit"));
    ImGuiWindow* arr = ImGui::FindWindowByName("ARRANGEMENT");
    float width = arr ? arr->Size.x : r.app.dock.rects.slot[kSlotCenter].w;
    ASSERT_GT(width, 200);
    float end = r.app.canvas.headerWidth + 10 * r.app.canvas.zoom;  // where the project ends on screen
    EXPECT_LE(end, width);
    EXPECT_GT(end, width - 20);
}

TEST(MainMenu, FileItemsOpenTheBrowserAndToolsSetTheTool) {
    MenuRig r;
    ASSERT_TRUE(r.choose("File", "Open..."));
    EXPECT_TRUE(r.app.fileDialog.open);
    EXPECT_EQ(r.app.dialogPurpose, kPurposeOpenProject);
    r.app.fileDialog.open = false;
    r.app.dialogPurpose = kPurposeNone;
    ASSERT_TRUE(r.choose("File", "Export Mixdown..."));
    EXPECT_TRUE(r.app.exportJob.dialogOpen);
    r.app.exportJob.dialogOpen = false;
    r.frame();
    ASSERT_TRUE(r.choose("Tools", "Knife Tool"));
    EXPECT_EQ(r.app.canvas.activeTool, 1);
    ASSERT_TRUE(r.choose("File", "Quit"));
    EXPECT_FALSE(r.app.running);
}

TEST(MainMenu, MidiFileItemsOpenTheBrowserForTheirPurpose) {
    MenuRig r;
    struct Case {
        const char* item;
        int purpose;
        bool save;
    } cases[] = {{"Import MIDI...", kPurposeImportMidi, false}, {"Export MIDI...", kPurposeExportMidi, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(r.choose("File", c.item)) << c.item;
        EXPECT_TRUE(r.app.fileDialog.open) << c.item;
        EXPECT_EQ(r.app.dialogPurpose, c.purpose) << c.item;
        EXPECT_EQ(r.app.fileDialog.saveMode, c.save) << c.item;
        r.app.fileDialog.open = false;
        r.app.dialogPurpose = kPurposeNone;
        r.frame();
    }
}

TEST(MainMenu, MidiInputSubmenuListsThePortsWhenItOpens) {
    MenuRig r;
    setenv("JACK_DEFAULT_SERVER", "vandrel-menu-test-absent", 1);  // no server: no JACK ports
    EXPECT_FALSE(r.app.midiChoice.listed);
    ASSERT_TRUE(r.choose("Options", "MIDI Input"));
    unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_TRUE(r.app.midiChoice.listed);
    for (const std::string& p : r.app.midiChoice.ports) EXPECT_EQ(p.rfind("ALSA: ", 0), 0u) << p;
    EXPECT_EQ(r.app.midiInput.port, "");
}

TEST(MainMenu, HelpItems) {
    MenuRig r;
    EXPECT_FALSE(r.choose("Help", "Dump Layout (debug)")) << "debug items only with the diagnostics switch";
    EXPECT_FALSE(r.choose("Help", "Overlay: Layout Rects (debug)"));
    r.app.dialogs.diagnostics = true;
    ASSERT_TRUE(r.choose("Help", "Overlay: Layout Rects (debug)"));
    EXPECT_TRUE(r.app.mouse.debugRects);
    r.app.mouse.debugRects = false;
    r.app.dialogs.diagnostics = false;
    ASSERT_TRUE(r.choose("Help", "Audio Status"));
    EXPECT_EQ(r.app.statusText, "Audio: silent mode");  // no device in tests
    ASSERT_TRUE(r.choose("Help", "Keyboard Shortcuts"));
    EXPECT_TRUE(r.app.dialogs.shortcutsOpen);
    r.frame();
    ImGuiWindow* dialog = ImGui::FindWindowByName("Keyboard Shortcuts");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Active);
    EXPECT_FALSE(r.choose("Help", "About Vandrel")) << "the open dialog blocks the menu bar";
    EXPECT_TRUE(r.closeDialog("Keyboard Shortcuts", "[ close ]"));
    EXPECT_FALSE(r.app.dialogs.shortcutsOpen);
    ASSERT_TRUE(r.choose("Help", "About Vandrel"));
    EXPECT_TRUE(r.app.dialogs.aboutOpen);
    EXPECT_TRUE(r.closeDialog("About Vandrel", "[ OK ]"));
    EXPECT_FALSE(r.app.dialogs.aboutOpen);
    r.frame();
    EXPECT_FALSE(ImGui::FindWindowByName("About Vandrel")->Active);
}

TEST(MainMenu, EditItemsFollowTheirEnabledRules) {
    MenuRig r;
    r.choose("Edit", "Paste");  // disabled: an empty clipboard pastes nothing
    r.choose("Edit", "Undo");   // disabled: nothing to undo
    EXPECT_TRUE(r.app.project.tracks.empty());
    int track = r.app.project.addTrack("Drums");
    Clip c;
    c.trackId = track;
    c.length = 1;
    c.id = r.app.project.nextId++;
    r.app.project.clips.push_back(c);
    ASSERT_TRUE(r.choose("Edit", "Select All"));
    EXPECT_EQ(r.app.selectedClips.count(c.id), 1u);
    ASSERT_TRUE(r.choose("Edit", "Duplicate"));
    EXPECT_EQ(r.app.project.clips.size(), 2u);
    ASSERT_TRUE(r.choose("Edit", "Undo"));
    EXPECT_EQ(r.app.project.clips.size(), 1u);
    ASSERT_TRUE(r.choose("Edit", "Redo"));
    EXPECT_EQ(r.app.project.clips.size(), 2u);
}

TEST(MainMenu, EditEnabledTable) {
    App app;
    EditMenuEnabled e = editMenuEnabled(app);
    EXPECT_FALSE(e.undo || e.redo || e.cut || e.copy || e.paste || e.del || e.duplicate || e.selectAll);
    app.sampleClipboard = 5;  // a copied sample is enough to paste
    EXPECT_TRUE(editMenuEnabled(app).paste);
    app.selectedClips = {3};
    e = editMenuEnabled(app);
    EXPECT_TRUE(e.cut && e.copy && e.del && e.duplicate);
    EXPECT_FALSE(e.selectAll);
    app.project.midiClips.push_back(MidiPatternClip{});
    EXPECT_TRUE(editMenuEnabled(app).selectAll);
}

TEST(MainMenu, ShortcutTable) {
    ASSERT_EQ(kShortcutCount, 31);
    EXPECT_STREQ(kShortcuts[0].keys, "Space");
    EXPECT_STREQ(kShortcuts[5].keys, "R");
    EXPECT_STREQ(kShortcuts[6].keys, "Ctrl+Z / Ctrl+Shift+Z");
    EXPECT_STREQ(kShortcuts[30].keys, "F12 (pointer tune)");
    for (const Shortcut& s : kShortcuts) EXPECT_GT(std::strlen(s.action), 3u) << s.keys;
}

TEST(MainMenu, AboutNamesTheLibrariesTheProgramUses) {
    MenuRig r;
    ASSERT_TRUE(r.choose("Help", "About Vandrel"));
    r.frame();
    std::string shown;
    for (const qdtest::DrawnLine& l : qdtest::drawnLines("About Vandrel")) shown += l.text + "\n";
    EXPECT_NE(shown.find("GLFW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SDL2"), std::string::npos) << shown;  // the sound goes out through SDL2
    EXPECT_EQ(shown.find("miniaudio"), std::string::npos) << shown;
}

TEST(MainMenu, OptionsAudioChoosesTheBufferSizeAndTheDefaultDevice) {
    MenuRig r;
    r.app.audio.device = "Gone Card";
    ASSERT_TRUE(r.chooseIn("Options", "Audio", "512 frames (11.6 ms)"));
    EXPECT_EQ(r.app.audio.bufferFrames, 512);
    ASSERT_TRUE(r.chooseIn("Options", "Audio", "System Default"));
    EXPECT_EQ(r.app.audio.device, "");
    EXPECT_EQ(r.app.audio.bufferFrames, 512);
}
