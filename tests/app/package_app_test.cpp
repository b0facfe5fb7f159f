// Project packages through the App: export, open, and what opening refuses or skips.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/app.h"
#include "support/wav.h"
#include "model/file_io.h"
#include "model/zip.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> b;
    readFileBytes(path, b);
    return b;
}

// The temporary folder named by the "Opened package (...)" toast; removed at the end of the test.
struct OpenedFolder {
    std::string path;
    explicit OpenedFolder(const App& app) {
        const std::string prefix = "Opened package (";
        if (app.statusText.rfind(prefix, 0) == 0 && app.statusText.back() == ')')
            path = app.statusText.substr(prefix.size(), app.statusText.size() - prefix.size() - 1);
    }
    ~OpenedFolder() {
        if (path.rfind("/tmp/qdvdp", 0) == 0) fs::remove_all(path);
    }
    std::set<std::string> files() const {
        std::set<std::string> r;
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (!e.is_directory()) r.insert(e.path().string().substr(path.size() + 1));
        return r;
    }
};

// Three samples, two of them files named kick.wav in different folders.
void addSamples(App& app, const TempDir& dir) {
    fs::create_directories(dir.file("a"));
    fs::create_directories(dir.file("b"));
    const char* files[] = {"a/kick.wav", "b/kick.wav", "a/snare.wav"};
    int n = 2205;
    for (const char* f : files) {
        ASSERT_TRUE(qdtest::writeWav(dir.file(f), qdtest::WavSpec{}, qdtest::sineFrames(110, 44100, size_t(n), 1)));
        ASSERT_TRUE(app.addSampleFile(dir.file(f)));
        Clip c;
        c.trackId = app.project.tracks.at(0).id;
        c.sampleId = app.project.samples.back().id;
        c.start = float(n) / 44100.0f;
        c.length = 0.05f;
        c.srcEnd = 0.05f;
        app.project.addClip(c);
        n += 100;
    }
}

}  // namespace

TEST(PackageApp, ExportWritesProjectAndSampleCopies) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    addSamples(app, dir);
    app.project.path = dir.file("song.qdmp");
    app.doChange("x", [] {});
    ASSERT_TRUE(app.exportPackagePath(dir.file("pkg")));
    EXPECT_EQ(app.statusText, "Package exported");
    EXPECT_EQ(app.project.path, dir.file("song.qdmp"));  // the project is not changed
    EXPECT_TRUE(app.history.canUndo());

    std::vector<ZipEntry> entries;
    ASSERT_TRUE(zipRead(dir.file("pkg.vdp"), entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "pkg/project.qdmp");
    EXPECT_EQ(entries[1].name, "pkg/samples/kick.wav");
    EXPECT_EQ(entries[2].name, "pkg/samples/kick_2.wav");
    EXPECT_EQ(entries[3].name, "pkg/samples/snare.wav");
    EXPECT_EQ(entries[1].data, fileBytes(dir.file("a/kick.wav")));
    EXPECT_EQ(entries[2].data, fileBytes(dir.file("b/kick.wav")));
    std::string text(entries[0].data.begin(), entries[0].data.end());
    EXPECT_EQ(text, app.buildProjectText([&](const Sample& s) {
        return s.path == dir.file("b/kick.wav") ? std::string("pkg/samples/kick_2.wav")
                                                 : "pkg/samples/" + fs::path(s.path).filename().string();
    }));
    std::string cmd = "unzip -tq '" + dir.file("pkg.vdp") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(PackageApp, NamesThatAreNotRegularFilesAreRefused) {
    // The extension rule must not turn a device, folder or pipe into a new file beside it.
    TempDir dir;
    fs::create_directories(dir.file("folder"));
    fs::create_directories(dir.file("dir.vdp"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const std::string names[] = {"/dev/null", dir.file("folder"), dir.file("dir"), dir.file("pipe"), ""};
    for (const std::string& name : names) {
        App app;
        app.addDefaultTracks();
        EXPECT_FALSE(app.exportPackagePath(name)) << name;
        EXPECT_EQ(app.statusText, "Package export failed") << name;
    }
    EXPECT_FALSE(fs::exists("/dev/null.vdp"));
    EXPECT_FALSE(fs::exists(dir.file("folder.vdp")));
    EXPECT_FALSE(fs::exists(dir.file("pipe.vdp")));
    EXPECT_TRUE(fs::is_directory(dir.file("dir.vdp")));
}

TEST(PackageApp, OpenUnpacksIntoAFreshFolder) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    addSamples(app, dir);
    ASSERT_TRUE(app.exportPackagePath(dir.file("My Song!.vdp")));
    const Project before = app.project;

    App other;
    ASSERT_TRUE(other.openProjectOrPackage(dir.file("My Song!.vdp")));
    OpenedFolder t(other);
    ASSERT_FALSE(t.path.empty()) << other.statusText;
    EXPECT_EQ(t.files(), (std::set<std::string>{"project.qdmp", "My Song_/samples/kick.wav",
                                                "My Song_/samples/kick_2.wav", "My Song_/samples/snare.wav"}));
    EXPECT_EQ(other.project.path, t.path + "/project.qdmp");
    ASSERT_EQ(other.project.samples.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other.project.samples[i].id, before.samples[i].id);
        EXPECT_EQ(other.project.samples[i].data, before.samples[i].data);
        EXPECT_EQ(fileBytes(other.project.samples[i].path), fileBytes(before.samples[i].path));
    }
    EXPECT_EQ(other.project.samples[1].path, t.path + "/My Song_/samples/kick_2.wav");
    EXPECT_EQ(other.project.clips.size(), 3u);
}

TEST(PackageApp, UnpackedFolderGoesWithTheProjectUnlessASavedProjectNeedsIt) {
    TempDir dir;
    {
        App app;
        app.addDefaultTracks();
        addSamples(app, dir);
        ASSERT_TRUE(app.exportPackagePath(dir.file("song.vdp")));
    }
    enum Save { None, InsideFolder, Elsewhere };
    for (Save save : {None, InsideFolder, Elsewhere}) {
        std::string folder, saved;
        {
            App app;
            ASSERT_TRUE(app.openPackagePath(dir.file("song.vdp")));
            folder = OpenedFolder(app).path;
            ASSERT_FALSE(folder.empty());
            if (save == InsideFolder) saved = app.project.path;
            if (save == Elsewhere) saved = dir.file("moved.qdmp");
            if (save != None) {
                ASSERT_TRUE(app.saveProjectPath(saved));
            }
            app.newProject();
        }
        if (save == None) {
            EXPECT_FALSE(fs::exists(folder));
            continue;
        }
        // The saved project still opens with every sample decoded from the folder.
        EXPECT_TRUE(fs::exists(folder)) << save;
        App reopened;
        ASSERT_TRUE(reopened.openProjectPath(saved));
        ASSERT_EQ(reopened.project.samples.size(), 3u);
        for (const Sample& s : reopened.project.samples) EXPECT_FALSE(s.data.empty()) << s.path;
        fs::remove_all(folder);
    }
}

TEST(PackageApp, PackagesReZippedByOtherToolsOpenAsTheOriginal) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    addSamples(app, dir);
    ASSERT_TRUE(app.exportPackagePath(dir.file("song.vdp")));
    App original;
    ASSERT_TRUE(original.openPackagePath(dir.file("song.vdp")));
    OpenedFolder t0(original);
    auto leafText = [](const App& a) {
        return a.buildProjectText([](const Sample& s) { return fileLeaf(s.path); });
    };

    const std::string cd = "cd '" + dir.path + "' && ";
    ASSERT_EQ(std::system((cd + "mkdir x && cd x && unzip -q ../song.vdp").c_str()), 0);
    const std::string py =
        "python3 -c \"import sys, os, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
        "[z.write(os.path.join(r, f)) for r, _, fs in sorted(os.walk('song')) for f in sorted(fs)]\n"
        "z.close()\" | cat > ../py.vdp";
    const std::pair<const char*, std::string> cases[] = {
        {"zip -r (deflate)", "zip -q -r ../deflate.vdp song"},
        {"zip -r -D (no folder entries)", "zip -q -r -D ../nodirs.vdp song"},
        {"zip -r -0 (stored)", "zip -q -r -0 ../stored.vdp song"},
        {"Python zipfile (data descriptors)", py},
    };
    for (const auto& [name, command] : cases) {
        ASSERT_EQ(std::system((cd + "cd x && " + command).c_str()), 0) << name;
        size_t at = command.rfind("../") + 3;
        std::string file = dir.file(command.substr(at, command.find(' ', at) - at));
        App other;
        ASSERT_TRUE(other.openProjectOrPackage(file)) << name << ": " << other.statusText;
        OpenedFolder t(other);
        EXPECT_EQ(leafText(other), leafText(original)) << name;
        ASSERT_EQ(other.project.samples.size(), 3u) << name;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(other.project.samples[i].data, original.project.samples[i].data) << name;
            EXPECT_EQ(fileBytes(other.project.samples[i].path), fileBytes(original.project.samples[i].path)) << name;
        }
    }
}

TEST(PackageApp, VanishedSampleIsLeftOutAndReopensAsPlaceholder) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    addSamples(app, dir);
    fs::remove(dir.file("b/kick.wav"));
    ASSERT_TRUE(app.exportPackagePath(dir.file("p.vdp")));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(zipRead(dir.file("p.vdp"), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].name, "p/samples/snare.wav");

    App other;
    ASSERT_TRUE(other.openPackagePath(dir.file("p.vdp")));
    OpenedFolder t(other);
    ASSERT_EQ(other.project.samples.size(), 3u);
    EXPECT_TRUE(other.project.samples[1].data.empty());
    EXPECT_EQ(other.project.samples[1].name, "p/samples/kick_2.wav");
    EXPECT_FALSE(other.project.samples[2].data.empty());
}

TEST(PackageApp, RefusedPackagesKeepTheProject) {
    TempDir dir;
    // 4 MiB of zeros deflate to about 4 KB: far past the 256-fold bound.
    std::vector<uint8_t> zeros(1 << 22);
    ASSERT_TRUE(writeFileAtomic(dir.file("zeros.qdmp"), zeros.data(), zeros.size()));
    std::string cd = "cd '" + dir.path + "' && ";
    ASSERT_EQ(std::system((cd + "zip -q -9 bomb.vdp zeros.qdmp").c_str()), 0);
    ASSERT_TRUE(zipWrite(dir.file("empty.vdp"), {}));
    ASSERT_TRUE(zipWrite(dir.file("noproj.vdp"), {{"pkg/samples/a.wav", bytesOf("RIFF")}}));
    ASSERT_TRUE(zipWrite(dir.file("flip.vdp"), {{"pkg/project.qdmp", bytesOf("track 1 \"Flipped\"\n")}}));
    std::vector<uint8_t> flip = fileBytes(dir.file("flip.vdp"));
    flip[30 + 16 + 3] ^= 0x20;
    ASSERT_TRUE(writeFileAtomic(dir.file("flip.vdp"), flip.data(), flip.size()));
    ASSERT_TRUE(writeFileAtomic(dir.file("text.vdp"), "hello", 5));

    const std::pair<const char*, const char*> cases[] = {
        {"missing.vdp", "Cannot open package (.vdp)"},   {"text.vdp", "Cannot open package (.vdp)"},
        {"bomb.vdp", "Cannot open package (.vdp): an entry expands more than 256 times (a zip bomb?)"},
        {"flip.vdp", "Cannot open package (.vdp)"},
        {"empty.vdp", "Package has no project file"},    {"noproj.vdp", "Package has no project file"},
    };
    for (const auto& [file, message] : cases) {
        App app;
        app.project.addTrack("Kept");
        EXPECT_FALSE(app.openProjectOrPackage(dir.file(file))) << file;
        EXPECT_EQ(app.statusText, message) << file;
        ASSERT_EQ(app.project.tracks.size(), 1u);
        EXPECT_EQ(app.project.tracks[0].name, "Kept");
    }
}

TEST(PackageApp, HostileEntryNamesNeverLeaveTheFolder) {
    TempDir dir;
    const std::string project = "sample 2 \"../../x/samples/ok.wav\"\ntrack 1 \"Hostile\"\n";
    std::vector<ZipEntry> entries = {
        {"../../x/project.qdmp", bytesOf(project)},
        {"../../x/samples/../../../escape1", bytesOf("no")},
        {"/abs/samples/../escape2", bytesOf("no")},
        {"x/samples/a\\..\\..\\escape3", bytesOf("no")},
        {std::string("x/samples/nul\0/escape4", 22), bytesOf("no")},
        {"x/samples/..", bytesOf("no")},
        {"x/samples/sub/deeper.wav", bytesOf("no")},
        {"/etc/samples/ok.wav", bytesOf("yes")},
        {"x/other.txt", bytesOf("no")},
    };
    ASSERT_TRUE(zipWrite(dir.file("evil.vdp"), entries));
    App app;
    ASSERT_TRUE(app.openPackagePath(dir.file("evil.vdp")));
    OpenedFolder t(app);
    ASSERT_FALSE(t.path.empty());
    // The project entry's folder leads outside, so the samples go to the folder itself.
    EXPECT_EQ(t.files(), (std::set<std::string>{"project.qdmp", "samples/ok.wav"}));
    EXPECT_EQ(app.project.tracks.at(0).name, "Hostile");
    for (const char* name : {"escape1", "escape2", "escape3", "escape4"}) {
        EXPECT_FALSE(fs::exists(fs::path(t.path).parent_path() / name)) << name;
        EXPECT_FALSE(fs::exists(fs::path("/") / name)) << name;
    }
}

TEST(PackageApp, StoredArchiveOfTheZipToolOpens) {
    TempDir dir;
    fs::create_directories(dir.file("band/samples"));
    ASSERT_TRUE(qdtest::writeWav(dir.file("band/samples/hat.wav"), qdtest::WavSpec{},
                                 qdtest::sineFrames(440, 44100, 3000, 1)));
    std::string text = "VANDREL_PROJECT 3\nsample 3 \"band/samples/hat.wav\"\ntrack 1 \"Band\"\n"
                       "clip 4 1 3 0 0.05 0 0.05 1 0 1 \"hat\"\n";
    ASSERT_TRUE(writeFileAtomic(dir.file("band/project.qdmp"), text.data(), text.size()));
    std::string cd = "cd '" + dir.path + "' && ";
    ASSERT_EQ(std::system((cd + "zip -q -0 -r band.vdp band").c_str()), 0);
    App app;
    ASSERT_TRUE(app.openProjectOrPackage(dir.file("band.vdp")));
    OpenedFolder t(app);
    ASSERT_EQ(app.project.samples.size(), 1u);
    EXPECT_EQ(app.project.samples[0].data.size(), 3000u);
    EXPECT_EQ(app.project.clips.size(), 1u);
}

TEST(PackageApp, StretchAndSampleTempoTravelInThePackage) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    addSamples(app, dir);
    app.project.samples[1].bpm = 96;
    app.project.clips[2].stretch = 1.75f;
    app.project.clips[2].followTempo = true;
    ASSERT_TRUE(app.exportPackagePath(dir.file("s.vdp")));

    App other;
    ASSERT_TRUE(other.openProjectOrPackage(dir.file("s.vdp")));
    OpenedFolder t(other);
    ASSERT_EQ(other.project.samples.size(), 3u);
    ASSERT_EQ(other.project.clips.size(), 3u);
    EXPECT_FLOAT_EQ(other.project.samples[1].bpm, 96.0f);
    EXPECT_FLOAT_EQ(other.project.samples[0].bpm, 0.0f);
    EXPECT_FLOAT_EQ(other.project.clips[2].stretch, 1.75f);
    EXPECT_TRUE(other.project.clips[2].followTempo);
    EXPECT_FLOAT_EQ(other.project.clips[1].stretch, 1.0f);
}
