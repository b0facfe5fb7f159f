// Keyboard shortcuts handled once per frame, before the panels are drawn.
// Keys are GLFW key codes (the platform backend fills io.KeysDown with them).
// Only the first matching shortcut acts in a frame; keys count when pressed
// this frame, without auto-repeat.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "view/canvas_geometry.h"

namespace qd {

static bool pressed(int key) { return ImGui::IsKeyPressed(key, false); }

// The range is a cell selection on a MIDI track.
static bool rangeOnMidiTrack(const App& app) {
    if (!app.rangeActive) return false;
    const Track* t = app.project.trackById(app.rangeTrackId);
    return t && t->kind == 1;
}

void App::copyForKeyboard() {
    if (rangeOnMidiTrack(*this)) copyArrangementMidiSelection(*this);
    else copySelection(*this);
}

void App::pasteForKeyboard() {
    if (rangeOnMidiTrack(*this) && !midiClipboard.empty()) pasteArrangementMidi(*this, rangeStart);
    else if (rangeActive) pasteAt(*this, rangeStart, trackIndexFromId(*this, rangeTrackId), true);
    else pasteAt(*this, playhead, -1, true);
}

// Space: the piano roll auditions its own pattern; elsewhere the transport toggles.
void App::spaceKey() {
    const Track* t = project.trackById(selectedMidiTrack);
    if (pianoRoll.focused && t && t->kind == kTrackMidi) {
        if (playing && auditionEnd >= 0 && auditionTrack == t->id) stopTransport(*this);
        else auditionPattern(*this, t->id);
        return;
    }
    togglePlay(*this);  // starting and stopping both clear any audition
}

void App::keyboard() {
    const ImGuiIO& io = ImGui::GetIO();
    if (pressed(GLFW_KEY_F12)) {
        dialogs.diagnostics = true;
        if (mouse.debugMouse) endPointerOverlay();
        else mouse.debugMouse = true;
    }
    if (io.WantTextInput || fileDialog.open || exportJob.thread.joinable() || mouse.probe) return;
    if (ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;

    const bool ctrl = io.KeyCtrl, shift = io.KeyShift;
    const bool pianoKeys = pianoRoll.focused;  // the piano roll handles its own clipboard keys
    if (ctrl && !shift && pressed(GLFW_KEY_Z)) undo();
    else if (ctrl && !shift && pressed(GLFW_KEY_S)) pendingAction = kActionSaveProject;
    else if (ctrl && shift && pressed(GLFW_KEY_Z)) redo();
    else if (ctrl && shift && pressed(GLFW_KEY_S)) pendingAction = kActionSaveProjectAs;
    else if (ctrl && pressed(GLFW_KEY_O)) pendingAction = kActionOpenProject;
    else if (ctrl && pressed(GLFW_KEY_N)) pendingAction = kActionNewProject;
    else if (ctrl && pressed(GLFW_KEY_Q)) pendingAction = kActionQuit;
    else if (ctrl && pressed(GLFW_KEY_X)) { if (!pianoKeys) cutSelection(*this); }
    else if (ctrl && pressed(GLFW_KEY_C)) { if (!pianoKeys) copyForKeyboard(); }
    else if (ctrl && pressed(GLFW_KEY_V)) { if (!pianoKeys) pasteForKeyboard(); }
    else if (ctrl && pressed(GLFW_KEY_D)) { if (!pianoKeys) duplicateSelection(*this); }
    else if (ctrl && pressed(GLFW_KEY_A)) { if (!pianoKeys) selectAllClips(); }
    else if (pressed(GLFW_KEY_DELETE)) { if (!selectedClips.empty() && !pianoKeys) deleteSelection(*this); }
    else if (pressed(GLFW_KEY_SPACE)) spaceKey();
    else if (pressed(GLFW_KEY_HOME)) {
        playhead = 0;
        forgetStartedVoices();
    } else if (pressed(GLFW_KEY_F1)) canvas.activeTool = 0;
    else if (pressed(GLFW_KEY_F2)) canvas.activeTool = 1;
    else if (!ctrl && pressed(GLFW_KEY_S)) {
        if (pianoRoll.focused) pianoRoll.snap = !pianoRoll.snap;
        else canvas.snapEnabled = !canvas.snapEnabled;
    } else if (!ctrl && pressed(GLFW_KEY_G)) canvas.showGrid = !canvas.showGrid;
    else if (!ctrl && pressed(GLFW_KEY_R)) setRecordArmed(*this, !recorder.armed);
    else if (!ctrl && pressed(GLFW_KEY_L)) toggleLoop(*this);
    else if (!ctrl && !pianoKeys && (pressed(GLFW_KEY_EQUAL) || pressed(GLFW_KEY_KP_ADD)))
        canvas.zoom = std::min(kZoomMax, canvas.zoom * kZoomInStep);  // the Options menu's Zoom In
    else if (!ctrl && !pianoKeys && (pressed(GLFW_KEY_MINUS) || pressed(GLFW_KEY_KP_SUBTRACT)))
        canvas.zoom = std::max(kZoomMin, canvas.zoom * kZoomOutStep);
    else if (!ctrl && !pianoKeys && pressed(GLFW_KEY_F)) zoomFit();
}

}  // namespace qd
