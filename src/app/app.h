// The application object: owns the document, the engine, the history, the
// view state of every panel, and runs the frame loop. Its member functions
// are the user commands.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "audio/engine.h"
#include "audio/midi_input.h"
#include "audio/stretch_cache.h"
#include "doc/document.h"
#include "audio/mixdown_options.h"
#include "instruments/soundfont.h"
#include "model/history.h"
#include "model/paths.h"
#include "model/project_file.h"
#include "model/project.h"
#include "model/time_grid.h"
#include "app/present.h"
#include "app/recovery.h"
#include "app/unsaved_changes.h"
#include "app/actions.h"
#include "app/audio_settings.h"
#include "app/commands/arrangement_commands.h"
#include "app/commands/midi_commands.h"
#include "app/commands/midi_file_commands.h"
#include "app/command_line.h"
#include "app/export_job.h"
#include "app/file_places.h"
#include "app/midi_input_commands.h"
#include "app/note_recording.h"
#include "app/audio_recording.h"
#include "app/frame_pacing.h"
#include "app/pointer_events.h"
#include "app/settings.h"
#include "app/transport.h"
#include "app/window_icon.h"
#include "app/window_settings.h"
#include "view/canvas_state.h"
#include "view/clip_controls_state.h"
#include "view/fx_rack_state.h"
#include "view/inspector_state.h"
#include "view/patterns_state.h"
#include "view/piano_roll_state.h"
#include "view/samples_state.h"
#include "view/track_headers_state.h"
#include "view/transport_bar_state.h"
#include "view/dialogs_state.h"
#include "view/dock_layout.h"
#include "view/file_browser.h"

struct GLFWwindow;

namespace qd {

inline constexpr const char* kProductName = "Vandrel";
inline constexpr const char* kProductVersion = "v0.0.1.12";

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
    // The document (doc/document.h) owns the project, the history and the banks;
    // the names below reach into it so that panels and commands read as before.
    Document doc;
    Project& project = doc.project;
    History& history = doc.history;
    std::vector<std::unique_ptr<SoundFont>>& soundFonts = doc.soundFonts;
    std::string& soundFontPath = doc.soundFontPath;
    // Stretched clips' audio for playback, made on its worker (the plans hold what they play).
    StretchCache stretches;
    AudioEngine engine;
    TimeGrid grid;

    // Voices point into the pool's sample data: they stop before the document
    // replaces its project.
    App() { doc.beforeReplace = [this] { engine.stopAll(); }; }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- toast, menu actions, file browser, drops ------------------------------------
    std::string statusText;
    float statusTime = 0;
    int pendingAction = kActionNone;  // PendingAction
    int dialogPurpose = kPurposeNone;  // DialogPurpose
    FileDialogState fileDialog;
    FilePlaces places;  // recent projects and the browser's folder for each purpose (settings file)
    std::vector<std::string> droppedPaths;
    bool dropPending = false;

    // ---- settings (overwritten by the settings file at start-up) --------------------
    float masterVolume = 0.9f;
    AudioSettings audio;
    WindowPlacement win;
    PointerSettings mouse;
    float configPlayhead = 0;  // playhead read from the settings file, applied by init

    // ---- MIDI input (app/midi_input_commands.h): the open port and its event queue ----
    MidiInput midiInput;
    MidiInputChoice midiChoice;
    NoteRecorder recorder;  // record arm and the take being recorded (app/note_recording.h)
    AudioRecorder audioRec;  // the armed audio track, the input device and the take (app/audio_recording.h)

    // ---- transport ------------------------------------------------------------------
    bool playing = false;
    float playhead = 0;
    std::map<int, double> startedClips;  // clip id -> its start when its voice began
    std::set<uint64_t> startedNotes;     // pattern instance id << 32 | note id

    // ---- selections -------------------------------------------------------------------
    std::set<int> selectedClips;  // audio clip and pattern clip ids
    std::set<int> prSelection;    // piano-roll note ids

    // ---- what was last handed to the engine (re-sent only on change) ------------------
    std::map<int, TrackFX> lastFxs;
    std::map<int, float> lastGains;
    bool engineStateSent = false;

    // ---- dock layout and panels (ui/common/dock.cpp; see dock_layout.h for the panel pattern) ----
    DockState dock;

    // ---- dialogs and diagnostics (app/dialogs.cpp, app/diagnostics.cpp) -------------
    DialogsState dialogs;  // About, shortcuts, the debug overlay
    void zoomFit();           // fits the project into the arrangement's lanes
    void selectAllClips();    // every audio clip, then every pattern clip
    void audioStatusToast();
    void mouseCalibProbeInput();  // frame step 3, while the probe is active
    void endPointerOverlay();     // F12 turning the overlay off: calibration counts as seen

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

    // ---- settings (settings.cpp) ------------------------------------------------------------------
    void saveConfig();
    bool configWriteWarned = false;  // a failed write was reported on standard error
    void loadConfig();

    // ---- undo (app_history.cpp) -------------------------------------------------------------------
    template <class F>
    void doChange(const char* label, F&& change) {
        ProjectState before = project.captureState();
        change();
        history.push(label, std::move(before), project.captureState());
        dropUnreachableSamples(history, project);
        pruneSelection();
        prunePrSelection();
    }
    void endMidiEdit(const char* label, ProjectState before);
    void undo();
    void redo();
    void applyHistoryState(bool found, const ProjectState& s, const char* done, const char* nothing);
    void pruneSelection();
    void prunePrSelection();
    void forgetStartedNotes() { startedNotes.clear(); }
    void forgetStartedVoices() { startedClips.clear(); startedNotes.clear(); }

    // ==== file commands (app_project_file.cpp): the Document's operations with a toast ====
    // Loads a bank, makes it the one SoundFont tracks play and reports the outcome in the toast.
    bool selectSoundFont(const std::string& path);
    // The project text; `mapper` chooses each sample's path text (empty: its own path).
    std::string buildProjectText(const PathMapper& mapper) const;
    bool saveProjectPath(const std::string& path);
    bool openProjectPath(const std::string& path);
    bool newProject();
    bool openProjectOrPackage(const std::string& path);  // ".vdp" opens as a package
    bool exportPackagePath(const std::string& path);
    bool openPackagePath(const std::string& path);
    // Puts a freshly read or cleared project in place: voices stopped, history,
    // selections, clipboards and transport reset.
    void installProject(Project&& fresh);
    // The view state's part of installProject, after the document replaced its project.
    void projectReplaced();

    // ==== never losing work (app/unsaved_changes.cpp, app/recovery.cpp) ================
    UnsavedState unsaved;
    RecoveryState recovery;
    using Discard = qd::Discard;
    using GuardAnswer = qd::GuardAnswer;
    bool projectModified() const;
    void noteOutsideEdit() { ++unsaved.outsideEdits; }
    void markSaved();
    std::string projectDisplayName() const;  // file name, or "Untitled"
    std::string windowTitle() const;         // with " *" while modified
    void refreshWindowTitle();

    // Runs `action` at once when nothing would be lost, else asks.
    void guardedRun(Discard action, const std::string& path = {});
    void answerGuard(GuardAnswer answer);
    void guardSaved(bool ok);  // the save the answer asked for finished (browser route)
    void runDiscardAction(Discard action, const std::string& path);
    void requestQuit() { guardedRun(Discard::Quit); }

    int quitSignal = 0;             // the signal that ended the main loop, 0 none

    // ---- frame pacing (app/frame_pacing.cpp) -----------------------------------------------
    FramePacing pacing;

    // ---- putting frames on screen (app/present.cpp) ----------------------------------------
    PresentState present;

    // ---- self-test (selftest.cpp) ------------------------------------------------------------------
    int runSelfTest();

    // ==== arrangement editing commands (app/commands/commands_*.cpp) ===================
    // Clipboards: audio clips keep their absolute starts and source tracks; pattern
    // instances are relative to the earliest copied one. sampleClipboard is a pool id (0 none).
    std::vector<Clip> clipClipboard;
    std::vector<MidiPatternClip> patternClipboard;
    int sampleClipboard = 0;
    // The arrangement range: a time span on one track.
    bool rangeActive = false;
    float rangeStart = 0, rangeEnd = 0;
    int rangeTrackId = 0;

    // ==== panel state (src/view/; each panel keeps its own) ===============================
    CanvasState canvas;              // the arrangement: view, hover, gestures, pool drag
    TrackHeadersState headers;       // the header column beside the lanes
    SamplesState samples;            // the samples panel
    TransportBarState transportBar;  // the transport bar
    FxRackState fxRack;              // the FX rack (also the inspector's FX tab)
    PianoRollState pianoRoll;        // the piano roll, with its view settings and note clipboard
    PatternsState patterns;          // the patterns panel with the drum grid
    InspectorState inspector;        // the track inspector's knobs and transpose slider
    ClipControlsState clipControls;  // clip gain and pitch sliders (context menu, inspector)

    // ==== MIDI editing (commands in app/commands/midi_commands.h) =========================
    std::vector<MidiNote> midiClipboard;  // notes copied from an arrangement range, id 0, relative starts
    int selectedMidiTrack = 0;            // MIDI track the piano roll edits (0 none)
    int selectedPatternClip = 0;          // pattern instance the piano roll treats as current

    // ---- sample import (sample_import.cpp) ----------------------------------------------------------
    // Decodes `path` into the pool with the "Loaded sample" toast, or toasts the error.
    // Returns whether the sample was added.
    bool addSampleFile(const std::string& path);

    // ---- transport (app/transport.cpp, app/keyboard.cpp) ----------------------------------------
    TransportLink link;
    double lastTick = 0;       // clock value of the previous sync while the GUI renders the time itself
    float auditionEnd = -1;    // while >= 0 an audition runs until the playhead reaches it
    int auditionTrack = 0;
    int auditionClip = 0;
    std::function<double()> transportClock;  // seconds; empty = the steady clock (tests inject one)
    void keyboard();
    void spaceKey();          // transport toggle, or the piano roll's audition
    void copyForKeyboard();   // Ctrl+C: the range's MIDI notes, else the selected clips
    void pasteForKeyboard();  // Ctrl+V: into the range, else at the playhead

    // ---- export job and dialog (app/export_job.cpp, ui/export/export_dialog.cpp) ------------------
    ExportJob exportJob;
    ~App();  // a running export is cancelled and joined
    bool exportMixdown(const char* path);
    void finishExport();  // joins a finished job and returns the dialog to idle
};

}  // namespace qd
