// The Document's file operations on their own: no App, no window, no engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/sample_loader.h"
#include "doc/document.h"
#include "instruments/soundfont_build.h"
#include "model/zip.h"
#include "support/files.h"
#include "support/wav.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

// A document with one audio track and one clip of a tone sample written in `dir`.
void fill(Document& doc, const TempDir& dir) {
    addDefaultProjectTracks(doc.project);
    ASSERT_TRUE(qdtest::writeWav(dir.file("tone.wav"), qdtest::WavSpec{}, qdtest::sineFrames(220, 44100, 4410, 1)));
    Sample s;
    char why[256];
    ASSERT_TRUE(loadAudioFile(dir.file("tone.wav").c_str(), s, why, sizeof why)) << why;
    s.path = dir.file("tone.wav");
    const int sid = doc.project.addSample(std::move(s));
    Clip c;
    c.trackId = doc.project.tracks.at(0).id;
    c.sampleId = sid;
    c.start = 0.5f;
    c.length = 0.1f;
    c.srcEnd = 0.1f;
    doc.project.addClip(c);
}

std::string packageFolderOf(const std::string& message) {
    const std::string prefix = "Opened package (";
    if (message.rfind(prefix, 0) != 0 || message.back() != ')') return "";
    return message.substr(prefix.size(), message.size() - prefix.size() - 1);
}

TEST(Document, SaveThenOpenRoundTripsAndResetsTheHistory) {
    TempDir dir;
    Document doc;
    fill(doc, dir);
    DocResult r = doc.saveProject(dir.file("song"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Project saved");
    EXPECT_EQ(doc.project.path, dir.file("song.qdmp"));  // the extension is added

    Document other;
    int replaced = 0;
    other.beforeReplace = [&] { ++replaced; };
    other.history.push("earlier", other.project.captureState(), other.project.captureState());
    r = other.openProject(dir.file("song.qdmp"), TimeGrid{});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Project opened");
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(other.history.canUndo());
    // The same project back (the reader may number afresh, so compare the objects).
    ASSERT_EQ(other.project.tracks.size(), doc.project.tracks.size());
    for (size_t i = 0; i < doc.project.tracks.size(); ++i)
        EXPECT_EQ(other.project.tracks[i].name, doc.project.tracks[i].name);
    ASSERT_EQ(other.project.clips.size(), 1u);
    EXPECT_FLOAT_EQ(other.project.clips[0].start, 0.5f);
    EXPECT_FLOAT_EQ(other.project.clips[0].length, 0.1f);
    EXPECT_EQ(other.project.path, dir.file("song.qdmp"));
    ASSERT_EQ(other.project.samples.size(), 1u);
    EXPECT_FALSE(other.project.samples[0].data.empty());  // decoded from the file
}

TEST(Document, FailedOperationsSayWhyAndLeaveTheProjectAlone) {
    TempDir dir;
    ASSERT_TRUE(qdtest::writeText(dir.file("notazip.vdp"), "plain text"));
    ASSERT_TRUE(zipWrite(dir.file("empty.vdp"), {{"readme.txt", {'h', 'i'}}}));
    fs::create_directories(dir.file("folder.vdp"));
    Document doc;
    fill(doc, dir);
    int replaced = 0;
    doc.beforeReplace = [&] { ++replaced; };
    const std::string before = buildProjectText(doc.project, {});
    struct Case {
        const char* name;
        std::function<DocResult()> run;
        std::string message;  // the whole message, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"open a missing file", [&] { return doc.openProject(dir.file("none.qdmp"), TimeGrid{}); },
         "Cannot open project file"},
        {"open a package that is no zip", [&] { return doc.openProjectOrPackage(dir.file("notazip.vdp"), TimeGrid{}); },
         "Cannot open package (.vdp)", true},
        {"open a package without a project", [&] { return doc.openPackage(dir.file("empty.vdp"), TimeGrid{}); },
         "Package has no project file"},
        {"save into a missing folder", [&] { return doc.saveProject(dir.file("no/such/song.qdmp")); },
         "Cannot write project file"},
        {"export over a folder", [&] { return doc.exportPackage(dir.file("folder")); }, "Package export failed"},
        {"export to no name", [&] { return doc.exportPackage(""); }, "Package export failed"},
        {"load a missing bank", [&] { return doc.loadSoundFont(dir.file("none.sf2")); },
         "SoundFont failed: Cannot open '" + dir.file("none.sf2") + "'"},
    };
    for (const Case& c : cases) {
        DocResult r = c.run();
        EXPECT_FALSE(r.ok) << c.name;
        if (c.prefix)
            EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << c.name << ": " << r.message;
        else
            EXPECT_EQ(r.message, c.message) << c.name;
    }
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(buildProjectText(doc.project, {}), before);
    EXPECT_TRUE(doc.soundFonts.empty());
    EXPECT_EQ(doc.currentSoundFont(), nullptr);
}

TEST(Document, PackageFolderLivesAsLongAsTheProjectNeedsIt) {
    TempDir dir;
    std::string folder;
    {
        Document doc;
        fill(doc, dir);
        DocResult r = doc.exportPackage(dir.file("pkg"));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.message, "Package exported");

        Document opened;
        r = opened.openPackage(dir.file("pkg.vdp"), TimeGrid{});
        ASSERT_TRUE(r.ok) << r.message;
        folder = packageFolderOf(r.message);
        EXPECT_EQ(opened.packageFolder, folder);
        ASSERT_TRUE(fs::is_directory(folder));
        ASSERT_EQ(opened.project.samples.size(), 1u);
        EXPECT_EQ(opened.project.samples[0].path.rfind(folder + "/", 0), 0u);
        EXPECT_EQ(opened.project.samples[0].data, doc.project.samples[0].data);

        // A new project replaces it: the unpacked copies go.
        opened.newProject();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(opened.packageFolder.empty());
    }
    {
        // Saved elsewhere while its samples come from the folder: the folder stays
        // after the document ends.
        Document opened;
        DocResult r = opened.openPackage(dir.file("pkg.vdp"), TimeGrid{});
        ASSERT_TRUE(r.ok);
        folder = packageFolderOf(r.message);
        ASSERT_TRUE(opened.saveProject(dir.file("kept.qdmp")).ok);
        EXPECT_TRUE(opened.packageFolder.empty());
    }
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove_all(folder);
    {
        // Not saved: the folder goes with the document.
        Document opened;
        DocResult r = opened.openProjectOrPackage(dir.file("pkg.vdp"), TimeGrid{});
        ASSERT_TRUE(r.ok);
        folder = packageFolderOf(r.message);
        ASSERT_TRUE(fs::is_directory(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(Document, SoundFontBanksAreKeptAndTheLastIsCurrent) {
    TempDir dir;
    Document doc;
    const Bytes good = buildSoundFont(testSoundFontBuild());
    ASSERT_TRUE(qdtest::writeFile(dir.file("Keys.sf2"), std::vector<uint8_t>(good.begin(), good.end())));
    ASSERT_TRUE(qdtest::writeText(dir.file("Broken.sf2"), "RIFF"));
    DocResult r = doc.loadSoundFont(dir.file("Keys.sf2"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "SoundFont 'Keys' loaded (1 regions, 1 skipped)");
    const SoundFont* first = doc.currentSoundFont();
    ASSERT_NE(first, nullptr);
    r = doc.loadSoundFont(dir.file("Broken.sf2"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("SoundFont failed: ", 0), 0u);
    EXPECT_EQ(doc.currentSoundFont(), first);
    EXPECT_EQ(doc.soundFontPath, dir.file("Keys.sf2"));
    ASSERT_TRUE(doc.loadSoundFont(dir.file("Keys.sf2")).ok);
    EXPECT_EQ(doc.soundFonts.size(), 2u);
    EXPECT_EQ(doc.soundFonts[0].get(), first);  // earlier banks stay where they are
    EXPECT_NE(doc.currentSoundFont(), first);
}

}  // namespace
