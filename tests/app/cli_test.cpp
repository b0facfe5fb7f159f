/*
 * Checks App start-up and the first steps of user input: command-line options and environment
 * variables filling fields on App, the self-test path through init, dropped files with unknown
 * extensions, and pending actions or dialog results turning into file-browser state. The start
 * helper puts a program name in front of the arguments and calls readEnvironment before
 * parseCommandLine, the same pair of calls on a fresh App each time. Every test or table case
 * builds its own App, so no parsed state carries from one case to the next, and EnvGuard removes
 * the variables it sets once its test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"

using namespace qd;

namespace {

// Runs the environment and command-line steps of start-up on a fresh App.
void start(App& app, std::vector<std::string> args) {
    // Prepends "vandrel" as argv[0], so each test lists only options and files and the parser sees
    // a normal argument vector.
    args.insert(args.begin(), "vandrel");
    std::vector<char*> argv;
    // The pointers point into the strings held by args, which live until start returns, so they
    // stay valid for the whole parseCommandLine call; the count is passed as the vector's size
    // rather than by a terminating null entry.
    for (auto& a : args) argv.push_back(a.data());
    app.readEnvironment();
    app.parseCommandLine(int(argv.size()), argv.data());
}

// Sets a variable for one test, replacing any existing value because the overwrite flag is 1, and
// unsets it in the destructor, so later tests run with the variable absent rather than with its
// earlier value.
struct EnvGuard {
    std::string name;
    EnvGuard(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
    ~EnvGuard() { unsetenv(name.c_str()); }
};

}  // namespace

// "--fx-open" takes no value: the "b.vdp" after it still becomes openPath and replaces "a.qdmp".
// cliH stays 0 because only a width was given, and hadWidth records that one was.
TEST(CommandLine, OptionsAndFiles) {
    App app;
    start(app, {"--frames", "3", "--width", "900", "a.qdmp", "--fx-open", "b.vdp", "--import", "k.wav",
                "--export-package", "out.vdp", "--export-open"});
    EXPECT_EQ(app.frameLimit, 3);
    EXPECT_EQ(app.win.cliW, 900);
    EXPECT_EQ(app.win.cliH, 0);
    EXPECT_TRUE(app.cli.hadWidth);
    EXPECT_EQ(app.cli.openPath, "b.vdp");  // the last file wins
    EXPECT_EQ(app.cli.stop, CommandLine::None);
    EXPECT_EQ(app.cli.importPath, "k.wav");
    EXPECT_EQ(app.cli.exportPackagePath, "out.vdp");
    EXPECT_TRUE(app.cli.exportOpen);
    EXPECT_TRUE(app.fxRack.openRequested);
    EXPECT_FALSE(app.selfTest);
}

// "--frames" has nothing after it, so it is dropped and frameLimit keeps -1, its value when no
// limit is given; the file before it is still kept.
TEST(CommandLine, ValueOptionLastOnTheLineIsIgnored) {
    App app;
    start(app, {"song.qdmp", "--frames"});
    EXPECT_EQ(app.frameLimit, -1);
    EXPECT_EQ(app.cli.openPath, "song.qdmp");
}

// "9" and "0.05" lie outside the accepted range and leave scale at 1.0, while "0.5" and "4" are
// taken as given; scaleLocked is set in every case, rejected values included.
TEST(CommandLine, MouseScaleRangeAndLock) {
    struct Case {
        const char* value;
        float scale;
    };
    const Case cases[] = {{"9", 1.0f}, {"0.5", 0.5f}, {"0.05", 1.0f}, {"4", 4.0f}};
    for (const Case& c : cases) {
        App app;
        start(app, {"--mouse-scale", c.value});
        EXPECT_FLOAT_EQ(app.mouse.scale, c.scale) << c.value;
        EXPECT_TRUE(app.mouse.scaleLocked);
    }
}

// "garbage" is still taken as the option's value rather than as a file, so openPath stays empty,
// but it sets no offset lock. "3.5,-2" is read as x,y around the comma, and the "-2" is part of
// the value, not an option.
TEST(CommandLine, MouseOffsetValueIsConsumedEvenWhenMalformed) {
    App app;
    start(app, {"--mouse-offset", "garbage"});
    EXPECT_FALSE(app.mouse.offsetLocked);
    EXPECT_EQ(app.cli.openPath, "");
    App ok;
    start(ok, {"--mouse-offset", "3.5,-2"});
    EXPECT_TRUE(ok.mouse.offsetLocked);
    EXPECT_FLOAT_EQ(ok.mouse.offX, 3.5f);
    EXPECT_FLOAT_EQ(ok.mouse.offY, -2.0f);
}

// The two variables act like the matching options: "2" sets and locks the scale, and "1,2" sets
// the offset as x,y (offY 2) and locks it.
TEST(CommandLine, EnvironmentSetsAndLocksPointerCorrection) {
    EnvGuard a("QD_MOUSE_SCALE", "2");
    EnvGuard b("QD_MOUSE_OFFSET", "1,2");
    App app;
    start(app, {});
    EXPECT_FLOAT_EQ(app.mouse.scale, 2.0f);
    EXPECT_TRUE(app.mouse.scaleLocked);
    EXPECT_FLOAT_EQ(app.mouse.offY, 2.0f);
    EXPECT_TRUE(app.mouse.offsetLocked);
}

// Goes through init instead of start. With "--selftest" init returns false and creates no window,
// and the report goes to stdout; the exit code is expected to be 0 only when the output contains
// "PASS (0 failures)" and 1 otherwise, so the test holds whether or not the self-test itself
// passes.
TEST(CommandLine, SelfTestRunsWithoutWindowAndReportsExitCode) {
    App app;
    std::string a0 = "vandrel", a1 = "--selftest";
    char* argv[] = {a0.data(), a1.data()};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app.init(2, argv));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.window, nullptr);
    EXPECT_NE(out.find("Vandrel self-test: "), std::string::npos);
    EXPECT_EQ(app.exitCode, out.find("PASS (0 failures)") != std::string::npos ? 0 : 1);
}

// A ".txt" file and a file with no extension are both skipped: handleDrop clears the pending flag
// and the path list and leaves statusText empty.
TEST(Drop, UnknownExtensionsAreIgnoredQuietly) {
    App app;
    app.droppedPaths = {"/tmp/readme.txt", "/tmp/noext"};
    app.dropPending = true;
    app.handleDrop();
    EXPECT_FALSE(app.dropPending);
    EXPECT_TRUE(app.droppedPaths.empty());
    EXPECT_EQ(app.statusText, "");
}

// An empty result after the cover-image browser counts as a cancel: dispatching it reopens the
// export dialog and resets dialogPurpose to none.
TEST(Dispatch, CancelledCoverBrowserReturnsToExportDialog) {
    App app;
    app.openFileDialog(false, "Cover", "*.png;*.jpg", ".");
    app.dialogPurpose = kPurposeCoverImage;
    app.fileDialog.result = "";
    app.dispatchDialogResult();
    EXPECT_TRUE(app.exportJob.dialogOpen);
    EXPECT_EQ(app.dialogPurpose, kPurposeNone);
}

// Each pending action opens the file browser with its own purpose, open or save mode and filter,
// and dispatchAction clears pendingAction afterwards; opening a project uses the catch-all "*.*"
// filter.
TEST(Dispatch, PendingActionsOpenTheBrowserWithTheirPurpose) {
    struct Case {
        int action;
        int purpose;
        bool save;
        const char* filter;
    };
    const Case cases[] = {
        {kActionOpenProject, kPurposeOpenProject, false, "*.*"},
        {kActionSaveProjectAs, kPurposeSaveProjectAs, true, "*.qdmp"},
        {kActionImportSample, kPurposeImportSample, false, "*.wav;*.wave;*.flac;*.mp3;*.ogg"},
        {kActionExportMixdown, kPurposeExportMixdown, true, "*.wav"},
        {kActionExportPackage, kPurposeExportPackage, true, "*.vdp"},
        {kActionLoadSoundFont, kPurposeLoadSoundFont, false, "*.sf2"},
        {kActionImportMidi, kPurposeImportMidi, false, "*.mid;*.midi"},
        {kActionExportMidi, kPurposeExportMidi, true, "*.mid"},
    };
    for (const Case& c : cases) {
        App app;
        app.pendingAction = c.action;
        app.dispatchAction();
        EXPECT_EQ(app.pendingAction, kActionNone);
        EXPECT_EQ(app.dialogPurpose, c.purpose) << c.action;
        EXPECT_EQ(app.fileDialog.saveMode, c.save) << c.action;
        EXPECT_EQ(app.fileDialog.filter, c.filter) << c.action;
    }
}

// The export browsers suggest the project's file name with the format's extension.
TEST(Dispatch, ExportBrowsersSuggestTheProjectsName) {
    struct Case {
        const char* projectPath;
        int action;
        int format;
        const char* suggested;
    };
    // The extension follows the mixdown format index (0 wav, 1 flac, 3 mp3, 4 mp4 in these cases).
    // Only the last extension of the project name is replaced, so "demo.v2.qdmp" becomes
    // "demo.v2.mp4"; an empty project path gives "Untitled", and the package export gives ".vdp".
    const Case cases[] = {
        {"/music/Night Drive.qdmp", kActionExportMixdown, 0, "Night Drive.wav"},
        {"/music/Night Drive.qdmp", kActionExportMixdown, 3, "Night Drive.mp3"},
        {"/music/demo.v2.qdmp", kActionExportMixdown, 4, "demo.v2.mp4"},
        {"", kActionExportMixdown, 1, "Untitled.flac"},
        {"/music/Night Drive.qdmp", kActionExportPackage, 0, "Night Drive.vdp"},
    };
    for (const Case& c : cases) {
        App app;
        app.project.path = c.projectPath;
        app.exportJob.settings.format = c.format;
        app.pendingAction = c.action;
        app.dispatchAction();
        // nameBuf is a character buffer, so it is compared as a C string.
        EXPECT_STREQ(app.fileDialog.nameBuf, c.suggested) << c.projectPath;
    }
}

// Once a stop reason is set, later arguments do not change it: with "--bogus --help" the unknown
// option wins, and with "--version --bogus" the stop stays Version and no unknown option is
// recorded. A file before "-h" does not stop help, and "-5" after "--frames" is read as the value.
TEST(CommandLine, HelpVersionAndUnknownOptionsEndStartUp) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Stop stop;
        const char* unknown;
    };
    const Case cases[] = {
        {{"--help"}, CommandLine::Help, ""},
        {{"song.qdmp", "-h"}, CommandLine::Help, ""},
        {{"--version"}, CommandLine::Version, ""},
        {{"--frames", "3", "-x", "a.qdmp"}, CommandLine::Unknown, "-x"},
        {{"--bogus", "--help"}, CommandLine::Unknown, "--bogus"},  // the first one decides
        {{"--version", "--bogus"}, CommandLine::Version, ""},
        {{"--frames", "-5"}, CommandLine::None, ""},  // a value, not an option
    };
    for (const Case& c : cases) {
        App app;
        start(app, c.args);
        // Each failure message names the case by its first argument.
        EXPECT_EQ(app.cli.stop, c.stop) << c.args[0];
        EXPECT_EQ(app.cli.unknownOption, c.unknown) << c.args[0];
    }
}
