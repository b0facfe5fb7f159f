// Names typed into the browser: absolute paths, "~/", folders and relative
// names resolve the same way for every purpose; and nothing in the browser or
// the export dialog runs past the window's edge at the documented size and at
// a small one.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>

#include "app/app.h"
#include "ui/export/export_dialog.h"
#include "ui/common/file_dialog.h"
#include "support/files.h"
#include "support/frame_rig.h"

using namespace qd;

namespace {

struct Folder {
    qdtest::TempDir tmp;
    Folder() {
        std::filesystem::create_directories(tmp.file("sub"));
        qdtest::writeText(tmp.file("a.wav"), "x");
    }
};

TEST(FileDialogNames, TypedNamesResolveOrNavigate) {
    Folder f;
    const std::string& d = f.tmp.path;
    struct Case {
        const char* typed;
        std::string result;  // empty: nothing chosen
        std::string dirAfter;
    } cases[] = {
        {"/home/me/song.flac", "/home/me/song.flac", d},
        {"~/song.flac", homeDir() + "/song.flac", d},
        {"~", "", homeDir()},
        {"song.wav", d + "/song.wav", d},
        {"sub/inner.wav", d + "/sub/inner.wav", d},
        {"sub", "", d + "/sub"},
        {"sub/", "", d + "/sub"},
        {"nowhere/", "", d},
        {"", "", d},
        {"song.mp3", d + "/song.mp3", d},  // the wrong extension is the caller's to mend
        {"a.wav", d + "/a.wav", d},
    };
    for (bool save : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(save ? "save " : "open ") + "'" + c.typed + "'");
            FileDialogState st;
            st.begin(save, "Names", save ? "*.wav" : "*.*", d.c_str());
            const bool chosen = st.submit(c.typed);
            EXPECT_EQ(chosen, !c.result.empty());
            EXPECT_EQ(st.result, c.result);
            EXPECT_EQ(st.dir, c.dirAfter);
        }
    }
    // An absolute path to an existing file is taken as it is.
    FileDialogState st;
    st.begin(false, "Open", "*.*", "/");
    EXPECT_TRUE(st.submit(f.tmp.file("a.wav")));
    EXPECT_EQ(st.result, f.tmp.file("a.wav"));
}

TEST(FileDialogNames, PathFieldTakesRelativeNamesInsideTheListedFolder) {
    Folder f;
    FileDialogState st;
    st.begin(true, "Save Project As", "*.qdmp", f.tmp.path.c_str());
    st.navigate("sub/");
    EXPECT_EQ(st.dir, f.tmp.file("sub"));
    st.navigate(f.tmp.path + "/new.qdmp");
    EXPECT_EQ(st.dir, f.tmp.path);
    EXPECT_EQ(st.name, "new.qdmp");
}

// The browser and the export dialog drawn through the App at a window size.
struct Dialogs {
    App app;
    qdtest::FrameRig rig;
    Dialogs(float w, float h)
        : rig(
              [this] {
                  drawExportModal(app);
                  if (app.fileDialog.open && fileDialogUI(app.fileDialog)) app.dispatchDialogResult();
              },
              w, h) {}
    // Every item of the window stays inside it, and the window inside the screen.
    void expectInside(const char* name, float w, float h) {
        ImGuiWindow* win = ImGui::FindWindowByName(name);
        ASSERT_NE(win, nullptr) << name;
        EXPECT_LE(win->DC.CursorMaxPos.x, win->WorkRect.Max.x + 0.5f) << name << " at " << w << "x" << h;
        EXPECT_LE(win->DC.CursorMaxPos.y, win->WorkRect.Max.y + 0.5f) << name << " at " << w << "x" << h;
        EXPECT_GE(win->Pos.x, 0.0f);
        EXPECT_GE(win->Pos.y, 0.0f);
        EXPECT_LE(win->Pos.x + win->Size.x, w);
        EXPECT_LE(win->Pos.y + win->Size.y, h);
    }
};

TEST(DialogFit, BrowserAndExportDialogFitAtBothSizes) {
    qdtest::TempDir tmp;
    const ImVec2 sizes[] = {{1280, 820}, {1024, 640}};
    for (ImVec2 s : sizes) {
        for (int format = 0; format < 5; ++format) {
            Dialogs d(s.x, s.y);
            d.app.exportJob.settings.format = format;
            d.app.exportJob.dialogOpen = true;
            d.rig.frames(3);
            d.expectInside("Export Mixdown", s.x, s.y);
        }
        for (bool save : {true, false}) {
            Dialogs d(s.x, s.y);
            d.app.openFileDialog(save, "Export Mixdown", "*.wav", tmp.path.c_str());
            d.rig.frames(3);
            d.expectInside("Export Mixdown", s.x, s.y);
        }
    }
}

TEST(DialogFit, OkWithAnAbsoluteNameChoosesItWhereverTheListIs) {
    qdtest::TempDir tmp, other;
    Dialogs d(1280, 820);
    d.app.openFileDialog(true, "Save Project As", "*.qdmp", tmp.path.c_str());
    d.app.dialogPurpose = kPurposeSaveProjectAs;
    d.rig.frames(2);
    const std::string target = other.file("song.qdmp");
    std::snprintf(d.app.fileDialog.nameBuf, sizeof d.app.fileDialog.nameBuf, "%s", target.c_str());
    ASSERT_TRUE(d.rig.press("Save Project As", "[ OK ]"));
    EXPECT_FALSE(d.app.fileDialog.open);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(d.app.project.path, target);
}

}  // namespace
