// The settings file: view settings that survive restarts, as "key value" lines.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "model/file_io.h"
#include "model/project_file.h"

namespace qd {

static bool gPortable = false;

void setPortableMode(bool on) { gPortable = on; }
bool portableMode() { return gPortable; }

std::string configDir() {
    if (gPortable) return ".";
    // The XDG base directory rule: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    std::string dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = (home && *home) ? home : ".";
        dir += "/.config";
    }
    dir += "/vandrel";
    makeFolders(dir, 0700);  // ~/.config itself may be missing; a failure shows when writing
    return dir;
}

std::string configFilePath() { return configDir() + "/vandrel.conf"; }

void App::saveConfig() {
    if (window) {
        glfwGetWindowSize(window, &win.w, &win.h);
        glfwGetWindowPos(window, &win.x, &win.y);
    }
    std::string t;
    appf(t, "zoom %.3f\n", canvas.zoom);
    appf(t, "pianoZoom %.3f\n", pianoRoll.zoom);
    appf(t, "pianoFollow %d\n", pianoRoll.follow ? 1 : 0);
    appf(t, "pianoSnap %d\n", pianoRoll.snap ? 1 : 0);
    appf(t, "configVersion 2\n");
    appf(t, "scrollX %.3f\n", canvas.scrollX);
    appf(t, "scrollY %.3f\n", canvas.scrollY);
    appf(t, "snap %d\n", canvas.snapEnabled ? 1 : 0);
    appf(t, "grid %d\n", canvas.gridUnit);
    appf(t, "pianoGrid %d\n", pianoRoll.grid);
    appf(t, "quantizeStrength %d\nquantizeEnds %d\n", pianoRoll.quantizeStrength, pianoRoll.quantizeEnds ? 1 : 0);
    appf(t, "autosub %d\n", canvas.autoSubdivide ? 1 : 0);
    appf(t, "tool %d\n", canvas.activeTool);
    appf(t, "showgrid %d\n", canvas.showGrid ? 1 : 0);
    appf(t, "header %.3f\n", canvas.headerWidth);
    appf(t, "master %.3f\n", masterVolume);
    if (!audio.device.empty()) appf(t, "audioDevice %s\n", encodeSettingWord(audio.device).c_str());
    appf(t, "audioBuffer %d\n", audio.bufferFrames);
    if (!audioRec.inputDevice.empty()) appf(t, "audioInput %s\n", encodeSettingWord(audioRec.inputDevice).c_str());
    appf(t, "audioInputChannels %d\n", audioRec.inputChannels);
    appf(t, "audioInputLatency %d\n", audioRec.latencyFrames);
    appf(t, "panelsW %.3f\n", dock.panelsW);
    appf(t, "mouseScale %.5f\n", mouse.scale);
    appf(t, "mouseOffX %.3f\n", mouse.offX);
    appf(t, "mouseOffY %.3f\n", mouse.offY);
    appf(t, "mouseCalibSeen %d\n", mouse.calibSeen ? 1 : 0);
    appf(t, "playhead %.4f\n", playhead);
    appf(t, "viewW %d\n", win.w);
    appf(t, "viewH %d\n", win.h);
    appf(t, "viewX %d\n", win.x);
    appf(t, "viewY %d\n", win.y);
    if (!midiChoice.remembered.empty()) appf(t, "midiInput %s\n", encodeSettingWord(midiChoice.remembered).c_str());
    const MixdownOptions& ex = exportJob.settings;
    appf(t, "exportFormat %d\nexportBits %d\nexportRate %d\nexportDither %d\nexportRange %d\nexportChannels %d\n",
         ex.format, ex.bitDepth, ex.sampleRate, ex.dither ? 1 : 0, ex.range, ex.channels == 1 ? 1 : 2);
    t += filePlacesSettings(places);
    const std::string path = configFilePath();
    if (writeFileAtomic(path, t.data(), t.size())) return;
    if (!configWriteWarned)  // said once: the settings are written at every quit and calibration
        std::fprintf(stderr, "vandrel: cannot write the settings file %s: %s\n", path.c_str(), std::strerror(errno));
    configWriteWarned = true;
}

void App::loadConfig() {
    std::FILE* f = std::fopen(configFilePath().c_str(), "r");
    if (!f) return;
    int version = 1;
    char key[32], val[4096];
    while (std::fscanf(f, "%31s %4095s", key, val) == 2) {
        auto k = [&key](const char* name) { return std::strcmp(key, name) == 0; };
        if (k("midiInput")) {  // a port name, read before the number checks below
            midiChoice.remembered = decodeSettingWord(val);
            continue;
        }
        if (readFilePlacesSetting(places, key, val)) continue;  // paths, also read before the numbers
        // "nan" or "inf": the value keeps its default
        // (the clamps below would pass NaN through and it would be written back).
        double dv = std::atof(val);
        if (!std::isfinite(dv)) continue;
        int iv = std::atoi(val);
        float fv = float(std::clamp(dv, -1e9, 1e9));
        if (k("configVersion")) version = iv;
        else if (k("zoom")) canvas.zoom = std::clamp(fv, 4.0f, 1024.0f);
        else if (k("pianoZoom")) pianoRoll.zoom = std::clamp(fv, 4.0f, 1024.0f);
        else if (k("pianoFollow")) pianoRoll.follow = iv != 0;
        else if (k("pianoSnap")) pianoRoll.snap = iv != 0;
        else if (k("snap")) canvas.snapEnabled = iv != 0;
        else if (k("autosub")) canvas.autoSubdivide = iv != 0;
        else if (k("showgrid")) canvas.showGrid = iv != 0;
        else if (k("mouseCalibSeen")) mouse.calibSeen = iv != 0;
        else if (k("scrollX")) canvas.scrollX = fv;
        else if (k("scrollY")) canvas.scrollY = fv;
        else if (k("grid")) canvas.gridUnit = iv < 0 ? -1 : std::min(iv, 5);
        else if (k("pianoGrid")) pianoRoll.grid = iv < 0 ? -1 : std::min(iv, 5);
        else if (k("quantizeStrength")) pianoRoll.quantizeStrength = std::clamp(iv, 0, 100);
        else if (k("quantizeEnds")) pianoRoll.quantizeEnds = iv != 0;
        else if (k("tool")) canvas.activeTool = iv <= 0 ? 0 : 1;
        else if (k("header")) canvas.headerWidth = std::clamp(fv, 80.0f, 400.0f);
        else if (k("master")) masterVolume = std::clamp(fv, 0.0f, 1.5f);
        else if (k("audioDevice")) audio.device = decodeSettingWord(val);
        else if (k("audioInput")) audioRec.inputDevice = decodeSettingWord(val);
        else if (k("audioInputChannels")) audioRec.inputChannels = iv == 2 ? 2 : 1;
        else if (k("audioInputLatency")) audioRec.latencyFrames = std::clamp(iv, -1, 44100);
        else if (k("audioBuffer")) {
            for (int f : kBufferFrameChoices)
                if (f == iv) audio.bufferFrames = iv;
        }
        else if (k("panelsW")) {
            dock.panelsW = std::clamp(fv, 120.0f, 640.0f);
            dock.panelsWLoaded = true;
        } else if (k("mouseScale")) {
            if (!mouse.scaleLocked && fv >= 0.1f && fv <= 4.0f) mouse.scale = fv;
        } else if (k("mouseOffX")) {
            if (!mouse.offsetLocked) mouse.offX = fv;
        } else if (k("mouseOffY")) {
            if (!mouse.offsetLocked) mouse.offY = fv;
        } else if (k("playhead")) configPlayhead = std::clamp(fv, 0.0f, 3600.0f);
        else if (k("viewW")) win.w = std::clamp(iv, 320, 8192);
        else if (k("viewH")) win.h = std::clamp(iv, 240, 8192);
        else if (k("viewX")) win.x = int(std::clamp(fv, -100000.0f, 100000.0f));
        else if (k("viewY")) win.y = int(std::clamp(fv, -100000.0f, 100000.0f));
        else if (k("exportFormat")) exportJob.settings.format = std::clamp(iv, 0, 4);
        else if (k("exportBits")) exportJob.settings.bitDepth = std::clamp(iv, 0, 2);
        else if (k("exportRate")) {
            if (iv == 44100 || iv == 48000 || iv == 96000) exportJob.settings.sampleRate = iv;
        } else if (k("exportDither")) exportJob.settings.dither = iv != 0;
        else if (k("exportRange")) exportJob.settings.range = std::clamp(iv, 0, 1);
        else if (k("exportChannels")) exportJob.settings.channels = iv == 1 ? 1 : 2;
    }
    std::fclose(f);
    if (version <= 1) {  // older files numbered the grid divisions differently
        canvas.gridUnit = 3;
        pianoRoll.grid = 2;
    }
}

}  // namespace qd
