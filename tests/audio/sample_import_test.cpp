// The import command and the routes that lead to it: drops, "--import", the browser.
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/wav.h"

using namespace qdtest;

namespace {

struct SampleImport : ::testing::Test {
    TempDir dir;
    qd::App app;
    std::string wav(const std::string& name) {
        std::string p = dir.file(name);
        EXPECT_TRUE(writeToneWav(p, 441, 0.1));
        return p;
    }
};

}  // namespace

TEST_F(SampleImport, LoadedSampleJoinsThePool) {
    std::string p = wav("snare.wav");
    const int idBefore = app.project.nextId;
    EXPECT_TRUE(app.addSampleFile(p));
    ASSERT_EQ(app.project.samples.size(), 1u);
    const qd::Sample& s = app.project.samples[0];
    EXPECT_EQ(s.id, idBefore);
    EXPECT_EQ(s.name, "snare");
    EXPECT_EQ(s.data.size(), 4410u);
    EXPECT_FALSE(s.mips.empty());
    EXPECT_EQ(app.statusText, "Loaded sample");
    EXPECT_FLOAT_EQ(app.statusTime, 3.0f);
    ASSERT_TRUE(app.history.canUndo());  // one step: undo takes the sample out again
    EXPECT_EQ(app.history.entries.back().label, "Import sample");
}

TEST_F(SampleImport, FailedImportLeavesThePoolAndShowsTheError) {
    app.addSampleFile(wav("kept.wav"));
    const std::vector<qd::Sample> before = app.project.samples;
    const int idBefore = app.project.nextId;
    std::string broken = dir.file("broken.flac");
    ASSERT_TRUE(writeFile(broken, {'f', 'L', 'a', 'C', 0, 0}));
    struct Case {
        std::string path, message;
    } cases[] = {{broken, "Cannot open/decode '" + broken + "'"},
                 {dir.file("notes.txt"), "Unsupported sample format"},
                 {dir.file("absent.ogg"), "Cannot open/decode '" + dir.file("absent.ogg") + "'"}};
    for (const Case& c : cases) {
        app.statusText.clear();
        EXPECT_FALSE(app.addSampleFile(c.path));
        EXPECT_EQ(app.statusText, c.message);
        EXPECT_FLOAT_EQ(app.statusTime, 3.0f);
        ASSERT_EQ(app.project.samples.size(), before.size());
        EXPECT_EQ(app.project.samples[0].data, before[0].data);
        EXPECT_EQ(app.project.nextId, idBefore);
    }
}

TEST_F(SampleImport, DroppedAudioFilesAreImportedInOrder) {
    std::string a = wav("A.WAV"), b = wav("b.Wave");
    std::string text = dir.file("readme.txt");
    ASSERT_TRUE(writeFile(text, {'h', 'i'}));
    app.droppedPaths = {a, text, b};
    app.dropPending = true;
    app.handleDrop();
    EXPECT_FALSE(app.dropPending);
    EXPECT_TRUE(app.droppedPaths.empty());
    ASSERT_EQ(app.project.samples.size(), 2u);
    EXPECT_EQ(app.project.samples[0].name, "A");
    EXPECT_EQ(app.project.samples[1].name, "b");
}

TEST_F(SampleImport, ImportOptionAddsTheFileAtStartUp) {
    std::string p = wav("cli.wav");
    std::string arg0 = "vandrel", opt = "--import";
    char* argv[] = {arg0.data(), opt.data(), p.data()};
    app.parseCommandLine(3, argv);
    EXPECT_TRUE(app.project.samples.empty());  // parsing alone does not import
    app.handleStartupFiles();
    ASSERT_EQ(app.project.samples.size(), 1u);
    EXPECT_EQ(app.project.samples[0].path, p);
}

TEST_F(SampleImport, BrowserImportPurposeAddsTheChosenFile) {
    app.pendingAction = qd::kActionImportSample;
    app.dispatchAction();
    EXPECT_EQ(app.dialogPurpose, qd::kPurposeImportSample);
    app.fileDialog.result = wav("picked.wav");
    app.dispatchDialogResult();
    EXPECT_EQ(app.dialogPurpose, qd::kPurposeNone);
    ASSERT_EQ(app.project.samples.size(), 1u);
    EXPECT_EQ(app.project.samples[0].name, "picked");

    // A cancelled browser imports nothing.
    app.dialogPurpose = qd::kPurposeImportSample;
    app.fileDialog.result.clear();
    app.dispatchDialogResult();
    EXPECT_EQ(app.project.samples.size(), 1u);
}
