// Environment variables and the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/app.h"

namespace qd {

const char* const kCommandLineUsage =
    "usage: vandrel [options] [PROJECT.qdmp | PACKAGE.vdp]\n"
    "       vandrel --render PROJECT OUTPUT [options]\n"
    "                           render a project to an audio or video file without a window;\n"
    "                           \"vandrel --render\" alone lists its options\n"
    "\n"
    "  --selftest               run the built-in self-test without a window\n"
    "  --frames N               stop after N frames\n"
    "  --width N, --height N    initial window size\n"
    "  --mouse-scale X          pointer correction factor (0.1 to 4)\n"
    "  --mouse-offset X,Y       pointer correction offset in pixels\n"
    "  --import FILE            add an audio file to the sample pool, or a .mid file's\n"
    "                           tracks to the project, after start-up\n"
    "  --export-open            open the export dialog after start-up\n"
    "  --fx-open                bring the track inspector forward after start-up\n"
    "  --export-package FILE    write the project package to FILE after start-up\n"
    "  --portable               keep the settings file in the current folder\n"
    "  --help                   print this text and exit\n"
    "  --version                print the version and exit\n";

#ifndef VANDREL_DOC_DIR
#define VANDREL_DOC_DIR "/usr/local/share/doc/vandrel"
#endif

std::string installedGuidePath() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        const std::string path(exe, size_t(n));
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
        const size_t up = dir.rfind('/');
        if (up != std::string::npos && dir.compare(up + 1, std::string::npos, "bin") == 0)
            return dir.substr(0, up) + "/share/doc/vandrel/guide.md";
    }
    return std::string(VANDREL_DOC_DIR) + "/guide.md";
}

static bool scaleInRange(float v) { return v >= 0.1f && v <= 4.0f; }

void App::readEnvironment() {
    if (const char* s = std::getenv("QD_MOUSE_SCALE")) {
        float v = float(std::atof(s));
        mouse.scale = scaleInRange(v) ? v : 1.0f;
        mouse.scaleLocked = true;
    }
    if (const char* s = std::getenv("QD_MOUSE_OFFSET")) {
        float x = 0, y = 0;
        if (std::sscanf(s, "%f,%f", &x, &y) == 2) {
            mouse.offX = x;
            mouse.offY = y;
            mouse.offsetLocked = true;
        }
    }
}

void App::parseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool hasValue = i + 1 < argc;
        auto is = [a](const char* opt) { return std::strcmp(a, opt) == 0; };
        if (is("--selftest")) {
            selfTest = true;
        } else if (is("--export-open")) {
            cli.exportOpen = true;
        } else if (is("--fx-open")) {
            fxRack.openRequested = true;
        } else if (is("--portable")) {
            cli.portable = true;
            setPortableMode(true);
        } else if (is("--frames") || is("--mouse-scale") || is("--mouse-offset") || is("--width") ||
                   is("--height") || is("--import") || is("--export-package")) {
            if (!hasValue) continue;  // an option that needs a value is ignored when last
            const char* v = argv[++i];
            if (is("--frames")) {
                frameLimit = std::atoi(v);
            } else if (is("--mouse-scale")) {
                float s = float(std::atof(v));
                mouse.scale = scaleInRange(s) ? s : 1.0f;
                mouse.scaleLocked = true;
            } else if (is("--mouse-offset")) {
                float x = 0, y = 0;
                if (std::sscanf(v, "%f,%f", &x, &y) == 2) {
                    mouse.offX = x;
                    mouse.offY = y;
                    mouse.offsetLocked = true;
                }
            } else if (is("--width")) {
                win.cliW = std::atoi(v);
                cli.hadWidth = true;
            } else if (is("--height")) {
                win.cliH = std::atoi(v);
            } else if (is("--import")) {
                cli.importPath = v;
            } else {
                cli.exportPackagePath = v;
            }
        } else if (is("--help") || is("-h")) {
            if (cli.stop == CommandLine::None) cli.stop = CommandLine::Help;
        } else if (is("--version")) {
            if (cli.stop == CommandLine::None) cli.stop = CommandLine::Version;
        } else if (a[0] == '-') {
            if (cli.stop == CommandLine::None) {
                cli.stop = CommandLine::Unknown;
                cli.unknownOption = a;
            }
        } else {
            cli.openPath = a;  // the last file named wins
        }
    }
}

// Files named on the command line, acted on once the window and settings are up.
void App::handleStartupFiles() {
    // Order: the named project, then "--import", then "--export-package", then "--export-open".
    // The remembered MIDI input port opens first.
    openRememberedMidiInput(*this);
    if (!cli.openPath.empty()) openProjectOrPackage(cli.openPath);
    if (!cli.importPath.empty()) {
        if (isMidiFilePath(cli.importPath)) importMidiPath(*this, cli.importPath);
        else addSampleFile(cli.importPath);
    }
    if (!cli.exportPackagePath.empty()) exportPackagePath(cli.exportPackagePath);
    if (cli.exportOpen) exportJob.dialogOpen = true;
}

}  // namespace qd
