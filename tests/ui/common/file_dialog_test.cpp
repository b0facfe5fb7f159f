// The file browser: filter and listing rules on a temporary folder, typed-path
// navigation, and the modal driven through the headless harness.
#include "ui/common/file_dialog.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/drawn_text.h"
#include "support/ui_harness.h"

using namespace qd;

namespace {

using Names = std::vector<std::string>;

struct TempFolder {
    std::string path;
    TempFolder() {
        char tmpl[] = "/tmp/vandrel-fd-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void file(const std::string& name) {
        std::FILE* f = std::fopen((path + "/" + name).c_str(), "w");
        std::fputs("x", f);
        std::fclose(f);
    }
    void folder(const std::string& name) { mkdir((path + "/" + name).c_str(), 0755); }
};

// b.wav, A.WAV, notes.txt, README (no extension), loop.ogg; folders sub and Zed.
struct MixedFolder : TempFolder {
    MixedFolder() {
        for (const char* f : {"b.wav", "A.WAV", "notes.txt", "README", "loop.ogg"}) file(f);
        folder("sub");
        folder("Zed");
    }
};

const char* kAudio = "*.wav;*.wave;*.flac;*.mp3;*.ogg";

}  // namespace

TEST(FileDialog, FilterRules) {
    struct Case {
        const char* filter;
        const char* name;
        bool pass;
    };
    const Case cases[] = {
        {kAudio, "kick.wav", true},
        {kAudio, "KICK.WAV", true},  // extensions compare lower-cased
        {kAudio, "take.Ogg", true},
        {kAudio, "notes.txt", false},
        {kAudio, "wav", false},      // no extension at all
        {kAudio, "x.wav.bak", false},
        {"*.*", "anything.xyz", true},
        {"*", "README", true},
        {"", "README", true},
        {"*.qdmp", "song.QDMP", true},
        {"*.qdmp;*.*", "song.vdp", true},  // a later "*.*" pattern passes everything
        {"*.wav;noext", "README", true},   // a pattern without '.' passes extension-less files
        {"*.wav;noext", "a.txt", false},
        {"*.wav;x.*", "a.txt", true},      // "*" after the dot passes any extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileDialogFilterPasses(c.filter, c.name), c.pass) << c.filter << " / " << c.name;
}

TEST(FileDialog, PathJoin) {
    EXPECT_EQ(pathJoin("/home/u", "a.wav"), "/home/u/a.wav");
    EXPECT_EQ(pathJoin("/home/u/", "a.wav"), "/home/u/a.wav");
    EXPECT_EQ(pathJoin("/", "etc"), "/etc");
    EXPECT_EQ(pathJoin("", "a.wav"), "a.wav");
}

TEST(FileDialog, ListsFoldersAndFilteredFilesInByteOrder) {
    MixedFolder tmp;
    FileDialogState st;
    st.begin(false, "Import Sample", kAudio, tmp.path.c_str());
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.dir, tmp.path);
    EXPECT_EQ(st.dirs, (Names{"..", "Zed", "sub"}));
    EXPECT_EQ(st.files, (Names{"A.WAV", "b.wav", "loop.ogg"}));

    st.begin(true, "Save Project As", "*.qdmp", tmp.path.c_str());  // save mode lists every file
    EXPECT_EQ(st.files, (Names{"A.WAV", "README", "b.wav", "loop.ogg", "notes.txt"}));

    st.begin(false, "Open Project", "*.*", tmp.path.c_str());
    EXPECT_EQ(st.files.size(), 5u);
    st.begin(false, nullptr, nullptr, tmp.path.c_str());
    EXPECT_EQ(st.title, "File");
    EXPECT_EQ(st.files.size(), 5u);
}

TEST(FileDialog, StartPathOfAFileListsItsFolder) {
    MixedFolder tmp;
    FileDialogState st;
    st.begin(false, "Open Project", "*.*", (tmp.path + "/notes.txt").c_str());
    EXPECT_EQ(st.dir, tmp.path);
    st.begin(true, "Save Project As", "*.qdmp", (tmp.path + "/not-yet.qdmp").c_str());
    EXPECT_EQ(st.dir, tmp.path);
    st.begin(false, "Open Project", "*.*", "/no/such/folder/song.qdmp");
    EXPECT_EQ(st.dir, homeDir());
    st.begin(false, "Open Project", "*.*", "");
    EXPECT_EQ(st.dir, ".");
}

TEST(FileDialog, UnreadableFolderFallsBackToRoot) {
    FileDialogState st;
    st.dir = "/no/such/folder";
    st.pumpList();
    EXPECT_EQ(st.dir, "/");
    EXPECT_FALSE(st.dirs.empty());
}

TEST(FileDialog, TypedPathNavigation) {
    MixedFolder tmp;
    FileDialogState st;
    st.begin(true, "Save Project As", "*.qdmp", tmp.path.c_str());

    st.navigate("~");
    EXPECT_EQ(st.dir, homeDir());
    st.navigate(tmp.path + "/sub");
    EXPECT_EQ(st.dir, tmp.path + "/sub");
    st.navigate("");
    EXPECT_EQ(st.dir, homeDir());

    // A new file's path in an existing folder: that folder, and the name field filled.
    st.navigate(tmp.path + "/new song.qdmp");
    EXPECT_EQ(st.dir, tmp.path);
    EXPECT_EQ(st.name, "new song.qdmp");
    EXPECT_STREQ(st.nameBuf, "new song.qdmp");

    // A path whose folder does not exist changes nothing.
    st.navigate("/no/such/folder/x.qdmp");
    EXPECT_EQ(st.dir, tmp.path);

    // "~/..." is below the home folder.
    mkdir((homeDir() + "/fd-nav-test").c_str(), 0755);
    st.navigate("~/fd-nav-test");
    EXPECT_EQ(st.dir, pathJoin(homeDir(), "fd-nav-test"));
    rmdir((homeDir() + "/fd-nav-test").c_str());
}

TEST(FileDialog, UpStopsAtRoot) {
    MixedFolder tmp;
    FileDialogState st;
    st.begin(false, "Open Project", "*.*", (tmp.path + "/sub").c_str());
    st.goUp();
    EXPECT_EQ(st.dir, tmp.path);
    st.dir = "/tmp/";
    st.goUp();
    EXPECT_EQ(st.dir, "/");
    st.goUp();
    EXPECT_EQ(st.dir, "/");
}

namespace {

// The browser inside a running App frame loop, with helpers to reach its rows.
struct BrowserRig {
    qdtest::UiHarness ui{1280, 820};
    App app;

    ImGuiWindow* list() {
        ImGuiWindow* modal = ImGui::FindWindowByName(app.fileDialog.title.c_str());
        if (!modal) return nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow == modal && std::string(w->Name).find("fd_list") != std::string::npos) return w;
        return nullptr;
    }
    // Screen position of the n-th line of the list (folders first, then files).
    ImVec2 row(int n) {
        ImGuiWindow* l = list();
        float lineH = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(l->DC.CursorStartPos.x + 30, l->DC.CursorStartPos.y + n * lineH + lineH * 0.5f);
    }
    void doubleClick(ImVec2 p) {
        ui.mouseMove(p.x, p.y);
        ui.frames(app, 1);
        for (int k = 0; k < 2; ++k) {
            ui.mouseDown();
            ui.frames(app, 1);
            ui.mouseUp();
            ui.frames(app, 1);
        }
    }
};

}  // namespace

TEST(FileDialogUi, DoubleClickOnAFileChoosesIt) {
    MixedFolder tmp;
    BrowserRig r;
    r.app.openFileDialog(false, "Pick Cover", "*.wav", tmp.path.c_str());
    r.app.dialogPurpose = kPurposeCoverImage;  // the export dialog's cover browser
    r.ui.frames(r.app, 2);
    ASSERT_NE(r.list(), nullptr);
    // Lines: "/ ..", "/ Zed", "/ sub", ". A.WAV", ". b.wav"
    r.doubleClick(r.row(4));
    EXPECT_FALSE(r.app.fileDialog.open);
    EXPECT_EQ(r.app.exportJob.settings.coverPath, tmp.path + "/b.wav");
    EXPECT_TRUE(r.app.exportJob.dialogOpen);
    EXPECT_EQ(r.app.dialogPurpose, kPurposeNone);
}

TEST(FileDialogUi, DoubleClickOnAFolderEntersIt) {
    MixedFolder tmp;
    BrowserRig r;
    r.app.openFileDialog(false, "Open Project", "*.*", tmp.path.c_str());
    r.ui.frames(r.app, 2);
    r.doubleClick(r.row(2));  // "/ sub"
    EXPECT_TRUE(r.app.fileDialog.open);
    EXPECT_EQ(r.app.fileDialog.dir, tmp.path + "/sub");
    r.ui.frames(r.app, 1);
    r.doubleClick(r.row(0));  // "/ .."
    EXPECT_EQ(r.app.fileDialog.dir, tmp.path);
}

TEST(FileDialogUi, EscapeCancelsAndTheCoverBrowserReturnsToExport) {
    MixedFolder tmp;
    BrowserRig r;
    r.app.exportJob.settings.coverPath = "/keep/me.png";
    r.app.openFileDialog(false, "Pick Cover", "*.png", tmp.path.c_str());
    r.app.dialogPurpose = kPurposeCoverImage;
    r.ui.frames(r.app, 2);
    r.ui.tapKey(r.app, GLFW_KEY_ESCAPE);
    EXPECT_FALSE(r.app.fileDialog.open);
    EXPECT_TRUE(r.app.fileDialog.cancelled);
    EXPECT_TRUE(r.app.fileDialog.result.empty());
    EXPECT_EQ(r.app.exportJob.settings.coverPath, "/keep/me.png");
    EXPECT_TRUE(r.app.exportJob.dialogOpen);
    EXPECT_EQ(r.app.dialogPurpose, kPurposeNone);
}

// "Path:" shows the folder listed as an absolute path, with "~" for the home
// folder, whatever relative start the browser was given.
TEST(FileDialogUi, PathShowsTheAbsoluteFolderWithATildeForHome) {
    MixedFolder tmp;
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(tmp.path.c_str(), real));
    const std::string homeSub = homeDir() + "/fd-path-test";
    mkdir(homeSub.c_str(), 0755);
    struct Case {
        std::string cwd, start, shown;
    };
    const Case cases[] = {
        {real, ".", real},
        {real, "sub", std::string(real) + "/sub"},
        {tmp.path + "/sub", "..", real},
        {homeDir(), ".", "~"},
        {homeSub, ".", "~/fd-path-test"},
    };
    char before[PATH_MAX];
    ASSERT_TRUE(getcwd(before, sizeof before));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd + " " + c.start);
        ASSERT_EQ(chdir(c.cwd.c_str()), 0);
        BrowserRig r;
        r.ui.useProgramLook();  // glyphs of one height: the reader keeps each line whole
        r.app.openFileDialog(false, "Open Project", "*.*", c.start.c_str());
        r.ui.frames(r.app, 2);
        std::string all;
        bool found = false;
        for (const qdtest::DrawnLine& l : qdtest::drawnLines("Open Project")) {
            all += l.text + "\n";
            found = found || l.text == "Path:" + qdtest::unspaced(c.shown);
        }
        EXPECT_TRUE(found) << all;
    }
    ASSERT_EQ(chdir(before), 0);
    rmdir(homeSub.c_str());
}
