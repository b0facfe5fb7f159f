// The "About" and "Keyboard Shortcuts" dialogs, and the small menu commands
// that are not edits: zoom to fit, select all, audio status.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "ui/common/dialogs.h"
#include "app/shortcuts.h"
#include "ui/arrangement/bars.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

// Rows in the order the shortcuts dialog lists them; drawShortcutsModal reads each row twice per
// frame, once to size the keys column and once to draw it.
const Shortcut kShortcuts[kShortcutCount] = {
    {"Space", "Play / stop transport; in the piano roll: preview that pattern alone, from the top"},
    {"Home", "Return playhead to start"},
    {"F1 / F2", "Select / Knife tool"},
    {"S", "Toggle snap to grid"},
    {"G", "Toggle grid lines"},
    {"R", "Arm / disarm recording of MIDI keyboard notes"},
    {"Ctrl+Z / Ctrl+Shift+Z", "Undo / Redo"},
    {"Ctrl+N / Ctrl+O", "New project / Open"},
    {"Ctrl+S / Ctrl+Shift+S", "Save / Save As"},
    {"Ctrl+X / Ctrl+C / Ctrl+V", "Cut / Copy / Paste clips"},
    {"Ctrl+D", "Duplicate selection"},
    {"Ctrl+A", "Select all clips"},
    {"Del", "Delete selection"},
    {"Ctrl+Q", "Quit"},
    {"Ctrl+Wheel", "Zoom in/out (arrangement)"},
    {"Shift+Wheel / Wheel", "Scroll horizontal / vertical"},
    {"Middle drag", "Pan view"},
    {"L", "Loop playback on / off (Ctrl+drag in the ruler sets the region)"},
    {"= / -", "Zoom in / out (arrangement)"},
    {"F", "Zoom to fit the song"},
    {"In PIANO ROLL:", "click = add, drag = move, edge drag = resize"},
    {"Piano Ctrl+Wheel", "Zoom around the pointer without changing arrangement zoom"},
    {"Piano S / SNAP", "Toggle piano-roll snap independently from arrangement snap"},
    {"Drag velocity lane", "Adjust note velocity (a selected note's bar moves every selected note)"},
    {"P. roll Ctrl+C / Ctrl+V", "Copy / paste notes at the playhead"},
    {"Q (piano roll)", "Quantize selection to the grid (strength and note ends in its right-click menu)"},
    {"Shift+drag (piano roll)", "Band-select notes; Ctrl+Shift+drag adds to the selection"},
    {"Up / Down (piano roll)", "Transpose selected notes a semitone; with Shift an octave"},
    {"Piano keyboard click", "Play that key on the track's instrument"},
    {"Pattern block (lanes)", "Click = open piano roll, drag = move every note"},
    {"F12 (pointer tune)",
     "Overlay + live calibration: [ ] scale, arrows offset, 0 reset, Enter saves and closes (shown automatically on "
     "first run)"},
};

// The silent flag wins over deviceStarted: an engine marked silent reads "silent mode" even if its
// device flag is set.
static const char* audioWord(const AudioEngine& e) {
    if (e.silent) return "silent mode (no audio device)";
    return e.deviceStarted ? "audio device running" : "not started";
}

void drawAboutModal(App& app) {
    if (!app.dialogs.aboutOpen) return;
    // Opens the popup only on the first frame aboutOpen is set; later frames find it already open.
    if (!ImGui::IsPopupOpen("About Vandrel")) ImGui::OpenPopup("About Vandrel");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred only when it appears, so a user's move is kept while it stays open.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // With no open flag passed there is no title-bar close button, so the OK button is the way
    // out; clearing aboutOpen makes the early return stop drawing it next frame.
    if (ImGui::BeginPopupModal("About Vandrel", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s %s", kProductName, kProductVersion);
        ImGui::TextUnformatted("Dark pixel-first sampler DAW.");
        ImGui::TextUnformatted("Dear ImGui + GLFW; sound through SDL2.");
        ImGui::TextUnformatted("");
        ImGui::TextDisabled("Audio: %s", audioWord(app.engine));
        if (ImGui::Button("[ OK ]")) {
            app.dialogs.aboutOpen = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void drawShortcutsModal(App& app) {
    if (!app.dialogs.shortcutsOpen) return;
    const char* kTitle = "Keyboard Shortcuts";
    if (!ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The height follows the table every frame (the width stays as the user sets it),
    // and the table scrolls when the window is too low for it, so "[ close ]" stays in view.
    const ImGuiWindow* shown = ImGui::FindWindowByName(kTitle);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Width starts at 560 and afterwards follows whatever the user dragged it to; the height of 0
    // with ImGuiCond_Always makes ImGui fit the height to the content every frame.
    ImGui::SetNextWindowSize(ImVec2(shown && shown->WasActive ? shown->Size.x : 560, 0), ImGuiCond_Always);
    // Passing shortcutsOpen adds a title-bar close button that clears the flag; the check after
    // the close button then closes the popup in either case.
    if (ImGui::BeginPopupModal(kTitle, &app.dialogs.shortcutsOpen)) {
        float& tableHeight = app.dialogs.shortcutsTableHeight;
        // The tallest the table may be: the work area minus safe-area padding, title bar, top and
        // bottom window padding, the close button row, one item spacing and an 8 px margin.
        const float room = vp->WorkSize.y - 2 * style.DisplaySafeAreaPadding.y - ImGui::GetFrameHeight() -
                           2 * style.WindowPadding.y - ImGui::GetFrameHeightWithSpacing() - style.ItemSpacing.y - 8;
        // tableHeight is the rows' height as measured on an earlier frame (0 before the first), so
        // the table hugs its rows but never exceeds room, nor drops below 100. Example: rows 900,
        // room 600 gives 600; rows 400 gives 400; room 50 gives 100.
        const float height = std::max(100.0f, tableHeight > 0 ? std::min(tableHeight, room) : room);
        float keysW = 190;  // wide enough for the longest keys text
        // The keys column is as wide as the longest keys text, at least 190 px.
        for (const Shortcut& s : kShortcuts) keysW = std::max(keysW, ImGui::CalcTextSize(s.keys).x);
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
        if (ImGui::BeginTable("##keys", 2, flags, ImVec2(0, height))) {
            // Freezes the header row so the column titles stay visible while the rows scroll.
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Keys", ImGuiTableColumnFlags_WidthFixed, keysW);
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableHeadersRow();
            const ImVec4 accent = paletteColor(kPalAccent);
            for (const Shortcut& s : kShortcuts) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextColored(accent, "%s", s.keys);
                ImGui::TableNextColumn();
                ImGui::TextWrapped("%s", s.action);
            }
            // With ScrollY the table draws in its own child window, so this is the full height of
            // all rows, not of the visible part. It is read by the next frame's height
            // calculation, and the 2 px margin keeps a scrollbar from appearing when everything
            // fits.
            tableHeight = ImGui::GetCurrentWindow()->ContentSize.y + 2;
            ImGui::EndTable();
        }
        if (ImGui::Button("[ close ]")) app.dialogs.shortcutsOpen = false;
        if (!app.dialogs.shortcutsOpen) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void App::zoomFit() {
    // The arrangement's width, as last laid out; the lanes start after the headers.
    ImGuiWindow* w = ImGui::FindWindowByName(kPanelNames[kPanelArrangement]);
    // Before the arrangement window exists, the centre dock slot's width stands in for it.
    float width = w ? w->Size.x : dock.rects.slot[kSlotCenter].w;
    // 12 px is taken off besides the track headers; a zero or negative fit leaves the current zoom
    // untouched.
    float z = fitZoom(width - canvas.headerWidth - 12, project.lengthSec());
    if (z > 0) canvas.zoom = z;
}

// Audio clips and MIDI pattern clips share one id set, so both kinds end up selected.
void App::selectAllClips() {
    selectedClips.clear();
    for (const Clip& c : project.clips) selectedClips.insert(c.id);
    for (const MidiPatternClip& m : project.midiClips) selectedClips.insert(m.id);
}

void App::audioStatusToast() {
    // Unlike audioWord, a device that was never started is reported as silent mode too.
    toast(engine.silent || !engine.deviceStarted ? "Audio: silent mode" : "Audio: device running");
}

}  // namespace qd
