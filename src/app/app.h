// The application object: owns the document, the engine, the history, the
// view state of every panel, and runs the frame loop. Its member functions
// are the user commands.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "export/mixdown_options.h"
#include "model/history.h"
#include "model/paths.h"
#include "model/project.h"
#include "model/time_grid.h"
#include "ui/common/file_dialog.h"

struct GLFWwindow;

namespace qd {

inline constexpr const char* kProductName = "Vandrel";
inline constexpr const char* kProductVersion = "v0.0.1.12";

// What the command line asked for, beyond the App members it sets directly.
struct CommandLine {
    std::string openPath;           // project or package to open after start-up
    std::string importPath;         // "--import"
    std::string exportPackagePath;  // "--export-package"
    bool exportOpen = false;        // "--export-open"
    bool portable = false;          // "--portable"
    bool hadWidth = false;
};

struct App {
    // ---- lifecycle ---------------------------------------------------------------
    GLFWwindow* window = nullptr;
    bool running = true;
    int frameLimit = -1;
    int framesRun = 0;
    bool selfTest = false;
    uint8_t exitCode = 0;
    CommandLine cli;
    bool guiUp = false;  // ImGui context and backends were created by init

    // ---- document ----------------------------------------------------------------
    Project project;
    AudioEngine engine;
    TimeGrid grid;
    History history;

    // ---- toast, menu actions, file browser, drops ------------------------------------
    std::string statusText;
    float statusTime = 0;
    int pendingAction = 0;
    int dialogPurpose = 0;
    FileDialogState fileDialog;
    std::vector<std::string> droppedPaths;
    bool dropPending = false;
    bool exportDialogOpen = false;
    bool fxOpenRequested = false;

    // ---- settings (overwritten by the settings file at start-up) --------------------
    float masterVolume = 0.9f;
    int viewW = 1280, viewH = 820;
    int viewX = -1, viewY = -1;
    int cliWidth = 0, cliHeight = 0;
    float mouseScale = 1.0f;
    float mouseOffX = 0, mouseOffY = 0;
    bool mouseScaleLocked = false, mouseOffsetLocked = false;
    bool mouseCalibSeen = false;
    bool debugMouse = false, debugRects = false;
    bool calibProbe = false;
    int activeTool = 0;
    bool snapEnabled = true;
    int gridUnit = 3;
    bool autoSubdivide = true;
    bool showGrid = true;
    float zoom = 52;
    float scrollX = 0, scrollY = 0;
    float headerWidth = 168;
    float panelsW = 224;
    float pianoZoom = 52;
    int pianoGrid = 2;
    bool pianoFollow = false, pianoSnap = true;
    bool pianoRollWindow = true;
    float configPlayhead = 0;  // playhead read from the settings file, applied by init

    // ---- transport ------------------------------------------------------------------
    bool playing = false;
    float playhead = 0;
    std::map<int, double> startedClips;  // clip id -> its start when its voice began
    std::set<uint64_t> startedNotes;     // pattern instance id << 32 | note id

    // ---- selections -------------------------------------------------------------------
    std::set<int> selectedClips;  // audio clip and pattern clip ids
    std::set<int> prSelection;    // piano-roll note ids

    // ---- instruments --------------------------------------------------------------------
    std::string soundFontPath;

    // ---- export ---------------------------------------------------------------------------
    MixdownOptions exportSettings;
    std::thread exportThread;
    std::atomic<bool> exportCancel{false};
    std::string exportPath;

    // ---- what was last handed to the engine (re-sent only on change) ------------------
    std::map<int, TrackFX> lastFxs;
    std::map<int, float> lastGains;
    bool engineStateSent = false;
    bool pianoRollWindowAtFrameStart = true;

    // ---- lifecycle (app.cpp) ----------------------------------------------------------------
    bool init(int argc, char** argv);
    void run();
    void frameOne();
    void shutdown();
    // Environment and command line (app_cli.cpp); no side effects beyond App members.
    void readEnvironment();
    void parseCommandLine(int argc, char** argv);
    void addDefaultTracks();
    void handleStartupFiles();
    void sendEngineState();

    // ---- menu actions, browser results, drops (app_dispatch.cpp) ---------------------------
    void dispatchAction();
    void dispatchDialogResult();
    void openFileDialog(bool save, const char* title, const char* filter, const char* start);
    void handleDrop();

    // ---- toast (toast.cpp) ----------------------------------------------------------------------
    void toast(const std::string& text, float seconds = 3.0f);
    void drawToast();

    // ---- settings (settings.cpp) ------------------------------------------------------------------
    void saveConfig();
    void loadConfig();

    // ---- undo (app_history.cpp) -------------------------------------------------------------------
    template <class F>
    void doChange(const char* label, F&& change) {
        ProjectState before = project.captureState();
        change();
        history.push(label, std::move(before), project.captureState());
        pruneSelection();
        prunePrSelection();
    }
    void endMidiEdit(const char* label, ProjectState before);
    void undo();
    void redo();
    void pruneSelection();
    void prunePrSelection();
    void forgetStartedNotes() { startedNotes.clear(); }
    void forgetStartedVoices() { startedClips.clear(); startedNotes.clear(); }

    // ---- self-test (selftest.cpp) ------------------------------------------------------------------
    int runSelfTest();
};

// Settings folder: "." in portable mode, else $HOME/.config/vandrel (created 0755).
void setPortableMode(bool on);
bool portableMode();
std::string configDir();
std::string configFilePath();

void setAppWindowIcon(GLFWwindow* window);
// The 32x32 RGBA image given to the window as its icon.
std::vector<unsigned char> buildAppIconPixels();

}  // namespace qd
