// Recent projects and the browser's folder for each purpose: the list rules,
// the settings file, where each browser starts, and File > Open Recent.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/file_places.h"
#include "support/drawn_text.h"
#include "support/files.h"
#include "support/item_finder.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

using namespace qd;

namespace {

TEST(FilePlaces, RecentListRules) {
    struct Case {
        const char* name;
        std::vector<std::string> noted;
        std::vector<std::string> want;
    } cases[] = {
        {"newest first", {"/a", "/b", "/c"}, {"/c", "/b", "/a"}},
        {"again moves to the front", {"/a", "/b", "/a"}, {"/a", "/b"}},
        {"empty paths are not listed", {"/a", ""}, {"/a"}},
        {"ten at most",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11", "/12"},
         {"/12", "/11", "/10", "/9", "/8", "/7", "/6", "/5", "/4", "/3"}},
    };
    for (const Case& c : cases) {
        FilePlaces p;
        for (const std::string& path : c.noted) noteRecent(p, path);
        EXPECT_EQ(p.recent, c.want) << c.name;
    }
    FilePlaces p;
    noteRecent(p, "/a");
    noteRecent(p, "/b");
    forgetRecent(p, "/a");
    EXPECT_EQ(p.recent, std::vector<std::string>{"/b"});
}

struct Places : ::testing::Test {
    qdtest::TempHome home;
    qdtest::TempDir dir;
    std::string sub(const std::string& name) {
        std::filesystem::create_directories(dir.file(name));
        return dir.file(name);
    }
};

TEST_F(Places, KeptInTheSettingsFile) {
    App app;
    noteRecent(app.places, dir.file("old song.qdmp"));
    noteRecent(app.places, dir.file("new song.qdmp"));
    rememberFolder(app.places, kPurposeImportSample, sub("my samples") + "/kick.wav");
    rememberFolder(app.places, kPurposeExportMixdown, sub("mixes") + "/a.wav");
    app.saveConfig();
    App back;
    back.loadConfig();
    EXPECT_EQ(back.places.recent, app.places.recent);
    EXPECT_EQ(back.places.folders, app.places.folders);
    EXPECT_EQ(back.places.folders["folderSample"], dir.file("my samples"));
}

// Each browser starts where the last file of its kind was chosen; a folder
// that is gone gives the usual start.
TEST_F(Places, BrowsersStartInTheLastFolderOfTheirPurpose) {
    struct Case {
        const char* name;
        int action;   // PendingAction
        int purpose;  // DialogPurpose
    } cases[] = {
        {"open", kActionOpenProject, kPurposeOpenProject},
        {"import sample", kActionImportSample, kPurposeImportSample},
        {"export mixdown", kActionExportMixdown, kPurposeExportMixdown},
        {"export package", kActionExportPackage, kPurposeExportPackage},
        {"load SoundFont", kActionLoadSoundFont, kPurposeLoadSoundFont},
        {"import MIDI", kActionImportMidi, kPurposeImportMidi},
        {"export MIDI", kActionExportMidi, kPurposeExportMidi},
        {"save as", kActionSaveProjectAs, kPurposeSaveProjectAs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        const std::string folder = sub(std::string("f") + std::to_string(c.action));
        // A file chosen for the purpose keeps its folder...
        app.dialogPurpose = c.purpose;
        app.fileDialog.result = folder + "/chosen.file";
        app.dispatchDialogResult();
        EXPECT_EQ(app.places.folders[folderKey(c.purpose)], folder);
        // ...where the next browser for it starts.
        app.fileDialog.reset();
        app.pendingAction = c.action;
        app.dispatchAction();
        ASSERT_TRUE(app.fileDialog.open);
        EXPECT_EQ(app.dialogPurpose, c.purpose);
        EXPECT_EQ(app.fileDialog.dir, folder);
        // Gone: the usual start.
        std::filesystem::remove_all(folder);
        app.fileDialog.reset();
        app.pendingAction = c.action;
        app.dispatchAction();
        EXPECT_NE(app.fileDialog.dir, folder);
    }
}

TEST_F(Places, OpenAndSaveListTheProject) {
    App app;
    app.addDefaultTracks();
    ASSERT_TRUE(app.saveProjectPath(dir.file("one")));  // saved as one.qdmp
    ASSERT_TRUE(app.saveProjectPath(dir.file("two.qdmp")));
    EXPECT_EQ(app.places.recent, (std::vector<std::string>{dir.file("two.qdmp"), dir.file("one.qdmp")}));
    ASSERT_TRUE(app.openProjectOrPackage(dir.file("one.qdmp")));
    EXPECT_EQ(app.places.recent, (std::vector<std::string>{dir.file("one.qdmp"), dir.file("two.qdmp")}));
    EXPECT_FALSE(app.openProjectOrPackage(dir.file("none.qdmp")));  // a failed open lists nothing
    EXPECT_EQ(app.places.recent.size(), 2u);
}

// File > Open Recent: a listed project opens; one that is gone is greyed and
// its submenu takes it off the list.
TEST_F(Places, OpenRecentMenu) {
    qdtest::UiHarness ui{1280, 820};
    App app;
    app.addDefaultTracks();
    app.project.tracks[0].name = "Listed";
    ASSERT_TRUE(app.saveProjectPath(dir.file("kept.qdmp")));
    noteRecent(app.places, dir.file("gone.qdmp"));
    app.newProject();
    auto frame = [&] { ui.frames(app, 1); };
    auto press = [&](ImVec2 p) {
        ui.mouseMove(p.x, p.y);
        frame();
        ui.mouseDown();
        frame();
        ui.mouseUp();
        frame();
    };
    // Hovers `label` in menu window `win` and returns where it was found.
    auto hover = [&](const char* win, const std::string& label) {
        ImGuiWindow* w = ImGui::FindWindowByName(win);
        if (!w) return ImVec2(-1, -1);
        ImVec2 p = qdtest::findItemOnColumn(ui, frame, win, qdtest::itemId(win, label.c_str()), w->Pos.x + 30);
        if (p.x >= 0) {
            ui.mouseMove(p.x, p.y);
            ui.frames(app, 3);
        }
        return p;
    };
    auto openRecent = [&] {
        frame();
        ImGuiWindow* host = ImGui::FindWindowByName("##DorvGod");
        ASSERT_NE(host, nullptr);
        const ImRect bar = host->MenuBarRect();
        ImVec2 m = qdtest::findItemOnRow(ui, frame, "##DorvGod", ImHashStr("File", 0, ImHashStr("##menubar", 0, host->ID)),
                                         (bar.Min.y + bar.Max.y) * 0.5f);
        ASSERT_GE(m.x, 0);
        press(m);
        ASSERT_GE(hover("##Menu_00", "Open Recent").x, 0);
    };
    const std::string kept = "kept.qdmp  (" + dir.file("kept.qdmp") + ")";
    const std::string gone = "gone.qdmp  (" + dir.file("gone.qdmp") + ")";

    openRecent();
    const std::vector<qdtest::DrawnLine> lines = qdtest::drawnLines("##Menu_01");
    const qdtest::DrawnLine* goneLine = nullptr;
    const qdtest::DrawnLine* keptLine = nullptr;
    for (const qdtest::DrawnLine& l : lines) {
        if (!goneLine && l.text == "gone.qdmp") goneLine = &l;
        if (!keptLine && l.text == "kept.qdmp") keptLine = &l;
    }
    ASSERT_TRUE(goneLine && keptLine);
    EXPECT_LT(goneLine->top, keptLine->top);  // newest first
    const ImU32 disabled = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    EXPECT_EQ(goneLine->colour, disabled) << "the missing file is greyed";
    EXPECT_NE(keptLine->colour, disabled);
    ASSERT_GE(hover("##Menu_01", gone).x, 0);
    ImGuiWindow* sub = ImGui::FindWindowByName("##Menu_02");
    ASSERT_TRUE(sub && sub->Active);
    ImVec2 remove = qdtest::findItemOnColumn(ui, frame, "##Menu_02", qdtest::itemId("##Menu_02", "Remove from List"),
                                             sub->Pos.x + 30);
    ASSERT_GE(remove.x, 0);
    press(remove);
    EXPECT_EQ(app.places.recent, std::vector<std::string>{dir.file("kept.qdmp")});

    openRecent();
    ImVec2 k = hover("##Menu_01", kept);
    ASSERT_GE(k.x, 0);
    press(k);
    frame();
    EXPECT_EQ(app.project.path, dir.file("kept.qdmp"));
    EXPECT_EQ(app.project.tracks[0].name, "Listed");
}

}  // namespace
