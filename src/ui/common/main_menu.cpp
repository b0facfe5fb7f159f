// The main menu bar: File, Edit, Options, Tools, Help. Items that need a file
// set pendingAction, which opens the file browser at the end of the frame.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "ui/common/diagnostics.h"
#include "ui/common/main_menu.h"
#include "ui/arrangement/bars.h"

namespace qd {

// The projects opened or saved lately, newest first. A file that is gone is
// greyed, and its submenu takes it off the list.
static void openRecentMenu(App& app) {
    if (!ImGui::BeginMenu("Open Recent", !app.places.recent.empty())) return;
    std::string open, forget;
    for (const std::string& path : app.places.recent) {  // no two alike, so the labels are ids
        const std::string label = fileLeaf(path) + "  (" + path + ")";
        if (recentFileExists(path)) {
            if (ImGui::MenuItem(label.c_str())) open = path;
        } else {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            const bool sub = ImGui::BeginMenu(label.c_str());
            ImGui::PopStyleColor();
            if (sub) {
                ImGui::MenuItem("(file not found)", nullptr, false, false);
                if (ImGui::MenuItem("Remove from List")) forget = path;
                ImGui::EndMenu();
            }
        }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Clear List")) app.places.recent.clear();
    ImGui::EndMenu();
    if (!forget.empty()) forgetRecent(app.places, forget);
    if (!open.empty()) app.guardedRun(Discard::OpenPath, open);  // asks first while the project is modified
}

static void fileMenu(App& app) {
    if (ImGui::MenuItem("New Project", "Ctrl+N")) app.pendingAction = kActionNewProject;
    if (ImGui::MenuItem("Open...", "Ctrl+O")) app.pendingAction = kActionOpenProject;
    openRecentMenu(app);
    if (ImGui::MenuItem("Save Project", "Ctrl+S")) app.pendingAction = kActionSaveProject;
    if (ImGui::MenuItem("Save Project As...", "Ctrl+Shift+S")) app.pendingAction = kActionSaveProjectAs;
    ImGui::Separator();
    if (ImGui::MenuItem("Export Project Package (.vdp)...")) app.pendingAction = kActionExportPackage;
    ImGui::Separator();
    if (ImGui::MenuItem("Import Sample...")) app.pendingAction = kActionImportSample;
    if (ImGui::MenuItem("Load SoundFont (.sf2)...")) app.pendingAction = kActionLoadSoundFont;
    if (ImGui::MenuItem("Export Mixdown...")) app.exportJob.dialogOpen = true;
    if (ImGui::MenuItem("Import MIDI...")) app.pendingAction = kActionImportMidi;
    if (ImGui::MenuItem("Export MIDI...")) app.pendingAction = kActionExportMidi;
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "Ctrl+Q")) app.pendingAction = kActionQuit;
}

EditMenuEnabled editMenuEnabled(const App& app) {
    EditMenuEnabled e;
    e.undo = app.history.canUndo();
    e.redo = app.history.canRedo();
    e.cut = e.copy = e.del = e.duplicate = !app.selectedClips.empty();
    e.paste = !app.clipClipboard.empty() || !app.patternClipboard.empty() || app.sampleClipboard != 0;
    e.selectAll = !app.project.clips.empty() || !app.project.midiClips.empty();
    return e;
}

static void editMenu(App& app) {
    const EditMenuEnabled e = editMenuEnabled(app);
    if (ImGui::MenuItem("Undo", "Ctrl+Z", false, e.undo)) app.undo();
    if (ImGui::MenuItem("Redo", "Ctrl+Shift+Z", false, e.redo)) app.redo();
    ImGui::Separator();
    if (ImGui::MenuItem("Cut", "Ctrl+X", false, e.cut)) cutSelection(app);
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, e.copy)) copySelection(app);
    if (ImGui::MenuItem("Paste", "Ctrl+V", false, e.paste)) pasteAt(app, app.playhead, -1, true);
    if (ImGui::MenuItem("Delete", "Del", false, e.del)) deleteSelection(app);
    if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, e.duplicate)) duplicateSelection(app);
    if (ImGui::MenuItem("Select All", "Ctrl+A", false, e.selectAll)) app.selectAllClips();
}

// Output device and buffer size; the device reopens at once and the song plays on.
static void audioMenu(App& app) {
    if (ImGui::IsWindowAppearing()) app.audio.devices = app.engine.outputDevices();
    ImGui::MenuItem("Output Device", nullptr, false, false);
    bool changed = false;
    if (ImGui::MenuItem("System Default", nullptr, app.audio.device.empty())) {
        app.audio.device.clear();
        changed = true;
    }
    for (const std::string& name : app.audio.devices) {
        if (ImGui::MenuItem(name.c_str(), nullptr, app.audio.device == name)) {
            app.audio.device = name;
            changed = true;
        }
    }
    ImGui::Separator();
    ImGui::MenuItem("Buffer Size", nullptr, false, false);
    for (int frames : kBufferFrameChoices) {
        char label[48];
        std::snprintf(label, sizeof label, "%d frames (%.1f ms)", frames, 1000.0 * frames / kEngineRate);
        if (ImGui::MenuItem(label, nullptr, app.audio.bufferFrames == frames)) {
            app.audio.bufferFrames = frames;
            changed = true;
        }
    }
    if (changed) applyAudioSettings(app);

    // Recording.
    ImGui::Separator();
    AudioRecorder& r = app.audioRec;
    if (ImGui::IsWindowAppearing()) r.devices = audioInputDevices();
    ImGui::MenuItem("Input Device", nullptr, false, false);
    bool input = false;
    if (ImGui::MenuItem("System Default Input", nullptr, r.inputDevice.empty())) {
        r.inputDevice.clear();
        input = true;
    }
    for (const std::string& name : r.devices)
        if (ImGui::MenuItem((name + "##in").c_str(), nullptr, r.inputDevice == name)) {
            r.inputDevice = name;
            input = true;
        }
    if (ImGui::MenuItem("Mono Input", nullptr, r.inputChannels == 1)) {
        r.inputChannels = 1;
        input = true;
    }
    if (ImGui::MenuItem("Stereo Input", nullptr, r.inputChannels == 2)) {
        r.inputChannels = 2;
        input = true;
    }
    // The input latency compensation: a take is placed this many frames earlier.
    int latency = int(inputLatency(app));
    ImGui::SetNextItemWidth(120);
    if (ImGui::DragInt("Input latency (frames)", &latency, 1.0f, 0, 44100)) r.latencyFrames = std::clamp(latency, 0, 44100);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("How late the input's sound reaches the program: a take is placed this much earlier");
    if (input) applyAudioInput(app);
}

// The ports are listed afresh each time the submenu opens.
static void midiInputMenu(App& app) {
    if (!ImGui::BeginMenu("MIDI Input")) return;
    if (ImGui::IsWindowAppearing() || !app.midiChoice.listed) refreshMidiInputPorts(app);
    if (ImGui::MenuItem("None", nullptr, app.midiChoice.remembered.empty())) chooseMidiInput(app, "");
    bool rememberedListed = false;
    for (const std::string& port : app.midiChoice.ports) {
        const bool chosen = port == app.midiChoice.remembered;
        rememberedListed = rememberedListed || chosen;
        if (ImGui::MenuItem(port.c_str(), nullptr, chosen)) chooseMidiInput(app, port);
    }
    if (app.midiChoice.ports.empty()) ImGui::MenuItem("(no MIDI input ports)", nullptr, false, false);
    if (!app.midiChoice.remembered.empty() && !rememberedListed)  // chosen before, absent now
        ImGui::MenuItem((app.midiChoice.remembered + " (absent)").c_str(), nullptr, true, false);
    ImGui::EndMenu();
}

static void optionsMenu(App& app) {
    if (ImGui::BeginMenu("Audio")) {
        audioMenu(app);
        ImGui::EndMenu();
    }
    midiInputMenu(app);
    ImGui::Separator();
    ImGui::MenuItem("Snap to Grid", nullptr, &app.canvas.snapEnabled);
    ImGui::MenuItem("Show Grid Lines", nullptr, &app.canvas.showGrid);
    ImGui::MenuItem("Auto-Subdivide Grid on Zoom", nullptr, &app.canvas.autoSubdivide);
    ImGui::Separator();
    bool pianoRoll = app.pianoRoll.open;
    if (ImGui::MenuItem("Piano Roll Window", nullptr, &pianoRoll)) {
        if (pianoRoll) showPianoRoll(app);  // it appears and takes focus
        else app.pianoRoll.open = false;
    }
    ImGui::Separator();
    ImGui::MenuItem("Grid Division", nullptr, false, true);  // a heading: choosing it does nothing
    static const char* const units[] = {"Auto", "Bar", "1/2", "1/4", "1/8", "1/16", "1/32"};
    for (int u = -1; u <= 5; ++u)
        if (ImGui::MenuItem(units[u + 1], nullptr, app.canvas.gridUnit == u)) app.canvas.gridUnit = u;
    ImGui::Separator();
    if (ImGui::MenuItem("Zoom In", "=")) app.canvas.zoom = zoomInStep(app.canvas.zoom);
    if (ImGui::MenuItem("Zoom Out", "-")) app.canvas.zoom = zoomOutStep(app.canvas.zoom);
    if (ImGui::MenuItem("Zoom Fit", "F")) app.zoomFit();
}

static void toolsMenu(App& app) {
    if (ImGui::MenuItem("Select Tool", "F1", app.canvas.activeTool == 0)) app.canvas.activeTool = 0;
    if (ImGui::MenuItem("Knife Tool", "F2", app.canvas.activeTool == 1)) app.canvas.activeTool = 1;
}

static void helpMenu(App& app) {
    if (ImGui::MenuItem("About Vandrel")) app.dialogs.aboutOpen = true;
    if (ImGui::MenuItem("Keyboard Shortcuts")) app.dialogs.shortcutsOpen = true;  // F1 is the Select tool
    if (ImGui::MenuItem("Audio Status")) app.audioStatusToast();
    if (!app.dialogs.diagnostics) return;  // the debug items only with the diagnostics switch
    ImGui::Separator();
    if (ImGui::MenuItem("Dump Layout (debug)")) dumpLayoutToFile();
    ImGui::MenuItem("Overlay: Layout Rects (debug)", nullptr, &app.mouse.debugRects);
}

void drawMainMenu(App& app) {
    struct Menu {
        const char* name;
        void (*draw)(App&);
    };
    static const Menu kMenus[] = {
        {"File", fileMenu}, {"Edit", editMenu}, {"Options", optionsMenu}, {"Tools", toolsMenu}, {"Help", helpMenu},
    };
    for (const Menu& m : kMenus) {
        if (!ImGui::BeginMenu(m.name)) continue;
        m.draw(app);
        ImGui::EndMenu();
    }
}

}  // namespace qd
