#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"

using namespace qd;

namespace {

// Each test gets its own HOME, so the settings folder is private to it.
class Settings : public testing::Test {
protected:
    std::string home, oldHome;
    void SetUp() override {
        char tmpl[] = "/tmp/vandrel-settings-XXXXXX";
        home = mkdtemp(tmpl);
        oldHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", home.c_str(), 1);
        mkdir((home + "/.config").c_str(), 0755);
        setPortableMode(false);
    }
    void TearDown() override {
        setenv("HOME", oldHome.c_str(), 1);
        setPortableMode(false);
        std::system(("rm -rf '" + home + "'").c_str());
    }
    void writeConfig(const std::string& text) {
        std::ofstream(configFilePath()) << text;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

}  // namespace

TEST_F(Settings, FolderIsUnderHomeConfig) {
    EXPECT_EQ(configDir(), home + "/.config/vandrel");
    struct stat st;
    ASSERT_EQ(stat(configDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Settings, MissingFileKeepsDefaults) {
    App app;
    app.loadConfig();
    EXPECT_EQ(app.win.w, 1280);
    EXPECT_EQ(app.win.h, 820);
    EXPECT_EQ(app.canvas.gridUnit, 3);
    EXPECT_FLOAT_EQ(app.canvas.zoom, 52);
}

TEST_F(Settings, SavedFileHasTheLinesInOrder) {
    App app;
    app.canvas.gridUnit = -1;
    app.masterVolume = 0.5f;
    app.playhead = 1.25f;
    app.pianoRoll.quantizeStrength = 60;
    app.saveConfig();
    EXPECT_EQ(readFile(configFilePath()),
              "zoom 52.000\npianoZoom 52.000\npianoFollow 0\npianoSnap 1\nconfigVersion 2\nscrollX 0.000\n"
              "scrollY 0.000\nsnap 1\ngrid -1\npianoGrid 2\nquantizeStrength 60\nquantizeEnds 0\nautosub 1\ntool 0\nshowgrid 1\nheader 168.000\n"
              "master 0.500\naudioBuffer 256\naudioInputChannels 1\naudioInputLatency -1\npanelsW 224.000\nmouseScale 1.00000\nmouseOffX 0.000\nmouseOffY 0.000\n"
              "mouseCalibSeen 0\nplayhead 1.2500\nviewW 1280\nviewH 820\nviewX -1\nviewY -1\n"
              "exportFormat 0\nexportBits 0\nexportRate 44100\nexportDither 0\nexportRange 0\nexportChannels 2\n");
    App back;
    back.loadConfig();
    EXPECT_EQ(back.canvas.gridUnit, -1);
    EXPECT_FLOAT_EQ(back.masterVolume, 0.5f);
    EXPECT_FLOAT_EQ(back.configPlayhead, 1.25f);
    EXPECT_EQ(back.pianoRoll.quantizeStrength, 60);
}

TEST_F(Settings, ValuesAreClamped) {
    writeConfig(
        "configVersion 2\nzoom 2000\nheader 20\nviewW 100\nviewH 9000\nmaster 3\ngrid 9\npianoGrid -7\n"
        "tool 5\npanelsW 10\nplayhead 5000\nmouseScale 7\nviewX 12.9\nsnap 0\nquantizeStrength 250\nquantizeEnds 1\n");
    App app;
    app.loadConfig();
    EXPECT_FLOAT_EQ(app.canvas.zoom, 1024);
    EXPECT_FLOAT_EQ(app.canvas.headerWidth, 80);
    EXPECT_EQ(app.win.w, 320);
    EXPECT_EQ(app.win.h, 8192);
    EXPECT_FLOAT_EQ(app.masterVolume, 1.5f);
    EXPECT_EQ(app.canvas.gridUnit, 5);
    EXPECT_EQ(app.pianoRoll.grid, -1);
    EXPECT_EQ(app.canvas.activeTool, 1);
    EXPECT_FLOAT_EQ(app.dock.panelsW, 120);
    EXPECT_FLOAT_EQ(app.configPlayhead, 3600);
    EXPECT_FLOAT_EQ(app.mouse.scale, 1.0f);  // out of range: the current value stays
    EXPECT_EQ(app.win.x, 12);
    EXPECT_FALSE(app.canvas.snapEnabled);
    EXPECT_EQ(app.pianoRoll.quantizeStrength, 100);
    EXPECT_TRUE(app.pianoRoll.quantizeEnds);
}

TEST_F(Settings, NonFiniteValuesKeepTheDefaultsAndHugeOnesAreClamped) {
    App defaults;
    writeConfig("configVersion 2\nzoom nan\nheader inf\nmaster -inf\nscrollX nan\nplayhead 1e30\n"
                "viewX 1e300\nmouseOffX NAN\npanelsW -nan\n");
    App app;
    app.loadConfig();
    EXPECT_EQ(app.canvas.zoom, defaults.canvas.zoom);
    EXPECT_EQ(app.canvas.headerWidth, defaults.canvas.headerWidth);
    EXPECT_EQ(app.masterVolume, defaults.masterVolume);
    EXPECT_EQ(app.canvas.scrollX, defaults.canvas.scrollX);
    EXPECT_FLOAT_EQ(app.configPlayhead, 3600);  // finite, so clamped
    EXPECT_EQ(app.win.x, 100000);
    EXPECT_EQ(app.mouse.offX, defaults.mouse.offX);
    EXPECT_EQ(app.dock.panelsW, defaults.dock.panelsW);
    app.saveConfig();
    std::string text = readFile(configFilePath());
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST_F(Settings, FilesWithoutVersionResetGridDivisions) {
    writeConfig("grid 1\npianoGrid 4\nzoom 100\n");
    App app;
    app.loadConfig();
    EXPECT_EQ(app.canvas.gridUnit, 3);
    EXPECT_EQ(app.pianoRoll.grid, 2);
    EXPECT_FLOAT_EQ(app.canvas.zoom, 100);  // every other key still loads
}

TEST_F(Settings, LockedPointerCorrectionIgnoresFileButIsWrittenBack) {
    writeConfig("configVersion 2\nmouseScale 2\nmouseOffX 5\nmouseOffY 6\n");
    App app;
    app.mouse.scale = 0.5f;
    app.mouse.scaleLocked = true;
    app.loadConfig();
    EXPECT_FLOAT_EQ(app.mouse.scale, 0.5f);
    EXPECT_FLOAT_EQ(app.mouse.offX, 5);  // offset not locked
    app.saveConfig();
    EXPECT_NE(readFile(configFilePath()).find("mouseScale 0.50000\n"), std::string::npos);
}

TEST_F(Settings, LongValueIsSplitIntoTheNextKey) {
    // 262 characters: the first 255 are the value, the rest is read as the next key.
    writeConfig("configVersion 2\nzoom " + std::string(255, '1') + "snap 0\n");
    App app;
    app.loadConfig();
    EXPECT_FLOAT_EQ(app.canvas.zoom, 1024);
}

TEST_F(Settings, AudioDeviceAndBufferRoundTrip) {
    App app;
    app.audio.device = "Built-in Audio Analog Stereo (100% card)";
    app.audio.bufferFrames = 512;
    app.audioRec.inputDevice = "USB Mic (front)";
    app.audioRec.inputChannels = 2;
    app.audioRec.latencyFrames = 300;
    app.saveConfig();
    EXPECT_NE(readFile(configFilePath()).find("audioDevice Built-in%20Audio%20Analog%20Stereo%20(100%25%20card)\n"),
              std::string::npos);
    App back;
    back.loadConfig();
    EXPECT_EQ(back.audio.device, app.audio.device);
    EXPECT_EQ(back.audio.bufferFrames, 512);
    EXPECT_EQ(back.audioRec.inputDevice, "USB Mic (front)");
    EXPECT_EQ(back.audioRec.inputChannels, 2);
    EXPECT_EQ(back.audioRec.latencyFrames, 300);
    // A buffer size that is not one of the choices keeps the default.
    writeConfig("configVersion 2\naudioBuffer 300\naudioDevice %4\n");
    App odd;
    odd.loadConfig();
    EXPECT_EQ(odd.audio.bufferFrames, kDefaultBufferFrames);
    EXPECT_EQ(odd.audio.device, "%4");
}

TEST_F(Settings, ReadingStopsAtALineWithoutValue) {
    writeConfig("configVersion 2\nzoom 80\nlonely");
    App app;
    app.loadConfig();
    EXPECT_FLOAT_EQ(app.canvas.zoom, 80);
}

TEST_F(Settings, PortableModeUsesTheCurrentFolder) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(home.c_str()), 0);
    setPortableMode(true);
    EXPECT_EQ(configDir(), ".");
    App app;
    app.saveConfig();
    EXPECT_EQ(access((home + "/vandrel.conf").c_str(), F_OK), 0);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(Settings, FolderFollowsXdgConfigHomeWhenItIsAnAbsolutePath) {
    const std::string xdg = home + "/xdg";
    mkdir(xdg.c_str(), 0755);
    struct Case {
        const char* value;  // nullptr: unset
        std::string folder;
    };
    const Case cases[] = {
        {nullptr, home + "/.config/vandrel"},
        {"", home + "/.config/vandrel"},
        {"relative/dir", home + "/.config/vandrel"},
        {xdg.c_str(), xdg + "/vandrel"},
    };
    for (const Case& c : cases) {
        if (c.value) setenv("XDG_CONFIG_HOME", c.value, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(configDir(), c.folder) << (c.value ? c.value : "unset");
        struct stat st {};
        EXPECT_EQ(stat(c.folder.c_str(), &st), 0);
    }
    unsetenv("XDG_CONFIG_HOME");
    setPortableMode(true);
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(configDir(), ".");  // portable mode wins
    unsetenv("XDG_CONFIG_HOME");
}

// Without ~/.config every missing folder is made, private to the user; the file is
// written whole through a temporary file beside it, and so is the recovery copy.
TEST_F(Settings, MissingConfigFoldersAreMadeForTheFileAndTheRecoveryCopy) {
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(rmdir((home + "/.config").c_str()), 0);
    App app;
    app.masterVolume = 0.5f;
    app.saveConfig();
    for (const std::string& dir : {home + "/.config", home + "/.config/vandrel"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    App back;
    back.loadConfig();
    EXPECT_FLOAT_EQ(back.masterVolume, 0.5f);
    std::system(("ls -A '" + home + "/.config/vandrel' > '" + home + "/listing'").c_str());
    EXPECT_EQ(readFile(home + "/listing"), "vandrel.conf\n") << "a temporary file was left beside the settings";

    ASSERT_EQ(std::system(("rm -rf '" + home + "/.config'").c_str()), 0);
    App work;
    work.addDefaultTracks();
    startRecovery(work);
    work.doChange("Rename", [&] { work.project.tracks[0].name = "kept"; });
    EXPECT_TRUE(writeRecovery(work));
    EXPECT_NE(readFile(work.recovery.path).find("kept"), std::string::npos);
    stopRecovery(work);
}

// A settings folder that cannot be made is said once on standard error, for the
// settings and for the recovery copy, however often they are written.
TEST_F(Settings, UnwritableFolderIsReportedOnce) {
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(rmdir((home + "/.config").c_str()), 0);
    std::ofstream(home + "/.config") << "a file where the folder would be";
    App app;
    app.addDefaultTracks();
    testing::internal::CaptureStderr();
    app.saveConfig();
    app.saveConfig();
    startRecovery(app);
    app.doChange("Rename", [&] { app.project.tracks[0].name = "lost"; });
    EXPECT_FALSE(writeRecovery(app));
    EXPECT_FALSE(writeRecovery(app));
    const std::string err = testing::internal::GetCapturedStderr();
    stopRecovery(app);
    std::vector<std::string> lines;
    std::stringstream ss(err);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0].rfind("vandrel: cannot write the settings file " + home + "/.config/vandrel/vandrel.conf", 0), 0u)
        << err;
    EXPECT_EQ(lines[1].rfind("vandrel: cannot write the recovery copy in " + home + "/.config/vandrel", 0), 0u) << err;
}
