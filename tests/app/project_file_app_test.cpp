// Saving, opening and starting projects through the App commands, and the menu,
// browser and drop routes that lead to them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/app.h"
#include "support/temp_home.h"
#include "support/wav.h"
#include "model/file_io.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

std::string fileText(const std::string& path) {
    std::string s;
    readFileText(path, s);
    return s;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFileAtomic(path, text.data(), text.size());
}

// A sample decoded from a fresh WAV file at `path`, placed once on the first track.
int addPlacedSample(App& app, const std::string& path) {
    EXPECT_TRUE(qdtest::writeToneWav(path, 220, 0.1));
    EXPECT_TRUE(app.addSampleFile(path));
    int sid = app.project.samples.back().id;
    Clip c;
    c.trackId = app.project.tracks.at(0).id;
    c.sampleId = sid;
    c.length = 0.1f;
    c.srcEnd = 0.1f;
    app.project.addClip(c);
    return sid;
}

// Sets the working folder for the life of the object.
struct WorkingFolder {
    fs::path before = fs::current_path();
    explicit WorkingFolder(const std::string& dir) { fs::current_path(dir); }
    ~WorkingFolder() { fs::current_path(before); }
};

// Peak of the whole project rendered at 44.1 kHz.
float renderedPeak(const App& app) {
    MixBuffer mix;
    MixdownOptions options;
    char msg[256] = "";
    EXPECT_TRUE(app.engine.renderMix(app.project, options, mix, RenderControl{}, msg, sizeof msg)) << msg;
    float peak = 0;
    for (float v : mix.samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace

TEST(ProjectFileApp, SaveAddsOrReplacesTheExtension) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("x"), dir.file("x.qdmp")},
        {dir.file("x.qdmp"), dir.file("x.qdmp")},
        {dir.file("y.txt"), dir.file("y.qdmp")},
        {dir.file(".hidden"), dir.file(".hidden.qdmp")},
    };
    for (const auto& [given, written] : cases) {
        ASSERT_TRUE(app.saveProjectPath(given)) << given;
        EXPECT_EQ(app.project.path, written);
        EXPECT_EQ(app.statusText, "Project saved");
        EXPECT_EQ(fileText(written), app.buildProjectText({}));
    }
    EXPECT_FALSE(fs::exists(dir.file("y.txt")));
}

TEST(ProjectFileApp, FailedSaveLeavesTheOldFileUnchanged) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    std::string path = dir.file("song.qdmp");
    ASSERT_TRUE(app.saveProjectPath(path));
    const std::string before = fileText(path);
    for (int i = 0; i < 2000; ++i) app.project.addTrack("a longer project " + std::to_string(i));
    app.project.path = "/elsewhere.qdmp";

    // A write that stops part-way (file size limit), and a folder that cannot take files.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = app.saveProjectPath(path);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(app.statusText, "Cannot write project file");
    EXPECT_EQ(app.project.path, "/elsewhere.qdmp");
    EXPECT_EQ(fileText(path), before);

    if (geteuid() != 0) {  // permissions do not stop root
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(app.saveProjectPath(path));
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(fileText(path), before);
    }
    EXPECT_FALSE(app.saveProjectPath(dir.file("no/such/folder/song")));
    EXPECT_EQ(fs::directory_iterator(dir.path)->path(), path);  // no temporary file left behind
}

TEST(ProjectFileApp, MissingFileKeepsTheCurrentProject) {
    TempDir dir;
    App app;
    app.project.addTrack("Mine");
    app.project.path = "/mine.qdmp";
    EXPECT_FALSE(app.openProjectPath(dir.file("absent.qdmp")));
    EXPECT_FALSE(app.openProjectPath(dir.path));  // a folder is no project file
    EXPECT_EQ(app.statusText, "Cannot open project file");
    ASSERT_EQ(app.project.tracks.size(), 1u);
    EXPECT_EQ(app.project.path, "/mine.qdmp");
}

TEST(ProjectFileApp, OpeningResetsHistorySelectionAndTransport) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    app.doChange("Rename", [&] { app.project.tracks[0].name = "changed"; });
    app.selectedClips.insert(77);
    app.prSelection.insert(78);
    app.clipClipboard.push_back(Clip{});
    app.midiClipboard.push_back(MidiNote{});
    app.rangeActive = true;
    app.playing = true;
    app.playhead = 12;
    app.startedClips[3] = 1.0;

    std::string path = dir.file("m.qdmp");
    ASSERT_TRUE(writeText(path, "VANDREL_PROJECT 3\ntrack 3 \"Audio\"\ntrack 5 \"Keys\" 0 0 1 0 midi \"Studio\" 0 0\n"
                                "track 8 \"Keys 2\" 0 0 1 0 midi \"Studio\" 0 0\nmclip 9 8 0 1\nmclip 10 5 4 1\n"
                                "mclip 11 5 0 1\n"));
    ASSERT_TRUE(app.openProjectPath(path));
    EXPECT_EQ(app.statusText, "Project opened");
    EXPECT_EQ(app.project.path, path);
    EXPECT_EQ(app.project.tracks.size(), 3u);
    EXPECT_FALSE(app.history.canUndo());
    EXPECT_TRUE(app.selectedClips.empty());
    EXPECT_TRUE(app.prSelection.empty());
    EXPECT_TRUE(app.clipClipboard.empty());
    EXPECT_TRUE(app.midiClipboard.empty());
    EXPECT_FALSE(app.rangeActive);
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.playhead, 0.0f);
    EXPECT_TRUE(app.startedClips.empty());
    EXPECT_EQ(app.selectedMidiTrack, 5);
    EXPECT_EQ(app.selectedPatternClip, 10);
}

TEST(ProjectFileApp, NonProjectFileGivesTheDefaultProject) {
    TempDir dir;
    App app;
    std::string path = dir.file("notes.txt");
    ASSERT_TRUE(writeText(path, "just some\ntext\n"));
    ASSERT_TRUE(app.openProjectOrPackage(path));
    ASSERT_EQ(app.project.tracks.size(), 4u);
    EXPECT_EQ(app.project.tracks[0].name, "Drum Rack");
    EXPECT_EQ(app.project.path, path);
}

TEST(ProjectFileApp, NewProjectStartsOverWithFourTracks) {
    App app;
    app.project.addTrack("Old");
    app.project.bpm = 90;
    app.project.loopStart = 1;
    app.project.loopEnd = 2;
    app.project.path = "/old.qdmp";
    app.doChange("x", [] {});
    app.selectedMidiTrack = 4;
    app.playing = true;
    EXPECT_TRUE(app.newProject());
    EXPECT_EQ(app.statusText, "New project");
    ASSERT_EQ(app.project.tracks.size(), 4u);
    EXPECT_EQ(app.project.tracks[3].name, "FX");
    EXPECT_EQ(app.project.tracks[0].id, 1);
    EXPECT_EQ(app.project.bpm, 120.0f);
    EXPECT_EQ(app.project.path, "");
    EXPECT_EQ(app.project.loopStart, 1.0f);  // clearing keeps the loop region
    EXPECT_FALSE(app.history.canUndo());
    EXPECT_EQ(app.selectedMidiTrack, 0);
    EXPECT_FALSE(app.playing);
}

TEST(ProjectFileApp, RelativeSamplePathsSurviveMovingTheFolder) {
    TempDir dir;
    fs::create_directories(dir.file("song/samples"));
    App app;
    app.addDefaultTracks();
    int sid = addPlacedSample(app, dir.file("song/samples/kick.wav"));
    std::string outside = dir.file("outside.wav");
    addPlacedSample(app, outside);
    ASSERT_TRUE(app.saveProjectPath(dir.file("song/song.qdmp")));
    std::string text = fileText(dir.file("song/song.qdmp"));
    EXPECT_NE(text.find("\"samples/kick.wav\""), std::string::npos);
    EXPECT_NE(text.find("\"" + outside + "\""), std::string::npos);

    fs::rename(dir.file("song"), dir.file("moved"));
    App other;
    ASSERT_TRUE(other.openProjectPath(dir.file("moved/song.qdmp")));
    const Sample* s = other.project.sampleById(sid);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->path, dir.file("moved/samples/kick.wav"));
    EXPECT_EQ(s->data.size(), 4410u);
    EXPECT_EQ(s->name, "kick");
    ASSERT_EQ(other.project.samples.size(), 2u);
    EXPECT_EQ(other.project.samples[1].data.size(), 4410u);
}

TEST(ProjectFileApp, VanishedSampleBecomesAPlaceholder) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    int sid = addPlacedSample(app, dir.file("gone.wav"));
    ASSERT_TRUE(app.saveProjectPath(dir.file("p")));
    fs::remove(dir.file("gone.wav"));
    ASSERT_TRUE(app.openProjectPath(dir.file("p.qdmp")));
    const Sample* s = app.project.sampleById(sid);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->data.empty());
    EXPECT_EQ(s->name, "gone.wav");  // the path text as written (relative to the project)
    EXPECT_EQ(s->path, dir.file("gone.wav"));
    EXPECT_EQ(app.project.clips.size(), 1u);
}

TEST(ProjectFileApp, MenuBrowserAndDropRoutes) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    // "Save" without a path asks for one; with a path it writes at once.
    app.pendingAction = kActionSaveProject;
    app.dispatchAction();
    EXPECT_TRUE(app.fileDialog.open);
    EXPECT_EQ(app.fileDialog.title, "Save Project As");
    EXPECT_EQ(app.dialogPurpose, kPurposeSaveProject);
    app.fileDialog.result = dir.file("chosen");
    app.dispatchDialogResult();
    EXPECT_EQ(app.project.path, dir.file("chosen.qdmp"));

    app.fileDialog.reset();
    app.project.tracks[0].name = "Saved at once";
    app.pendingAction = kActionSaveProject;
    app.dispatchAction();
    EXPECT_FALSE(app.fileDialog.open);
    EXPECT_NE(fileText(dir.file("chosen.qdmp")).find("Saved at once"), std::string::npos);

    // Browser purposes: package, then open (by extension).
    app.dialogPurpose = kPurposeExportPackage;
    app.fileDialog.result = dir.file("bundle");
    app.dispatchDialogResult();
    EXPECT_TRUE(fs::exists(dir.file("bundle.vdp")));
    app.newProject();
    app.dialogPurpose = kPurposeOpenProject;
    app.fileDialog.result = dir.file("bundle.vdp");
    app.dispatchDialogResult();
    EXPECT_EQ(app.statusText.rfind("Opened package (/tmp/qdvdp", 0), 0u) << app.statusText;
    fs::remove_all(fs::path(app.project.path).parent_path());  // the package's temporary folder
    EXPECT_EQ(app.project.tracks[0].name, "Saved at once");

    // A dropped project with its extension in capitals opens; a text file does nothing.
    ASSERT_TRUE(writeText(dir.file("DROP.QDMP"), "track 4 \"Dropped\"\n"));
    ASSERT_TRUE(writeText(dir.file("readme.txt"), "track 4 \"Text\"\n"));
    app.droppedPaths = {dir.file("DROP.QDMP"), dir.file("readme.txt")};
    app.dropPending = true;
    app.handleDrop();
    EXPECT_EQ(app.project.tracks.at(0).name, "Dropped");
    EXPECT_EQ(app.project.tracks.size(), 1u);

    app.pendingAction = kActionNewProject;
    app.dispatchAction();
    EXPECT_EQ(app.project.tracks.size(), 4u);
}

TEST(ProjectFileApp, StartupOpensThenExportsPackage) {
    TempDir dir;
    ASSERT_TRUE(writeText(dir.file("start.qdmp"), "track 2 \"From the command line\"\n"));
    App app;
    app.cli.openPath = dir.file("start.qdmp");
    app.cli.exportPackagePath = dir.file("out");
    app.handleStartupFiles();
    EXPECT_EQ(app.project.tracks.at(0).name, "From the command line");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(dir.file("out.vdp"), bytes));
    EXPECT_EQ(app.statusText, "Package exported");
}

// Whatever working folder a project was opened from, and by whichever route, its
// sample paths are written relative to the project's own folder, and reopened
// from a third folder every sample is found and sounds.
TEST(ProjectFileApp, ProjectOpenedByARelativePathKeepsItsSamples) {
    TempDir dir;
    const std::string root = fs::canonical(dir.path).string();
    for (const char* sub : {"/work/song/samples", "/elsewhere", "/third"}) fs::create_directories(root + sub);
    const std::string project = root + "/work/song/song.qdmp";
    ASSERT_TRUE(qdtest::writeToneWav(root + "/work/song/samples/pad.wav", 220, 0.5));
    const std::string text =
        "VANDREL_PROJECT 3\nsample 2 \"samples/pad.wav\"\ntrack 1 \"Pads\"\n"
        "track 4 \"Keys\" 0 0 1 0 midi \"Dazar\" 0 0\nmclip 5 4 0 1\n"
        "clip 3 1 2 0.0 0.5 0.0 0.5 1.0 0 1.0 \"pad\"\n";

    struct Route {
        const char* name;
        const char* cwd;   // below root
        const char* path;  // as given to the program
        std::function<void(App&, const std::string&)> open;
    };
    const Route routes[] = {
        {"command line", "/work", "song/song.qdmp",
         [](App& app, const std::string& p) {
             app.cli.openPath = p;
             app.handleStartupFiles();
         }},
        {"browser", "/work/song", "./song.qdmp",
         [](App& app, const std::string& p) {
             app.dialogPurpose = kPurposeOpenProject;
             app.fileDialog.result = p;
             app.dispatchDialogResult();
         }},
        {"drop", "/elsewhere", "../work/song/song.qdmp",
         [](App& app, const std::string& p) {
             app.droppedPaths = {p};
             app.dropPending = true;
             app.handleDrop();
         }},
        {"recovery copy", "/elsewhere", "../work/song/song.qdmp",
         [](App& app, const std::string& p) {
             qdtest::TempHome home;
             {  // an instance that opened the project by `p` ends on a signal with its work unsaved
                 App first;
                 first.recovery.enabled = true;
                 startRecovery(first);
                 first.openProjectPath(p);
                 first.doChange("Rename", [&] { first.project.tracks[0].name = "Restored"; });
                 first.quitSignal = SIGTERM;
                 stopRecovery(first);
             }
             WorkingFolder away("/");  // the next start, from another folder, restores it
             app.recovery.enabled = true;
             startRecovery(app);
             EXPECT_TRUE(restoreRecovery(app));
             stopRecovery(app);
         }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(writeText(project, text));
        {
            WorkingFolder in(root + r.cwd);
            App app;
            r.open(app, r.path);
            ASSERT_EQ(app.project.samples.size(), 1u);
            ASSERT_FALSE(app.project.samples[0].data.empty()) << app.project.samples[0].path;
            MidiNote n;
            n.pitch = 60;
            n.length = 0.25f;
            app.doChange("Add note", [&] { app.project.addMidiNote(4, n); });
            ASSERT_TRUE(app.saveProjectPath(app.project.path));
        }
        EXPECT_NE(fileText(project).find("sample 2 \"samples/pad.wav\""), std::string::npos) << fileText(project);

        WorkingFolder in(root + "/third");
        App again;
        ASSERT_TRUE(again.openProjectPath(project));
        ASSERT_EQ(again.project.samples.size(), 1u);
        EXPECT_EQ(again.project.samples[0].path, root + "/work/song/samples/pad.wav");
        EXPECT_FALSE(again.project.samples[0].data.empty());
        ASSERT_EQ(again.project.trackById(4)->notes.size(), 1u);
        EXPECT_GT(renderedPeak(again), 0.2f);
    }
}
