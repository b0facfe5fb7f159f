// The "About" and "Keyboard Shortcuts" dialogs, and the small menu commands
// that are not edits: zoom to fit, select all, audio status.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "app/shortcuts.h"
#include "ui/arrangement/bars.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

const Shortcut kShortcuts[kShortcutCount] = {
    {"Space", "Play / stop transport; in the piano roll: preview that pattern alone, from the top"},
    {"Home", "Return playhead to start"},
    {"F1 / F2", "Select / Knife tool"},
    {"S", "Toggle snap to grid"},
    {"G", "Toggle grid lines"},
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
    {"In PIANO ROLL:", "1-7 choose a note tool, click = add, drag = move, edge drag = resize"},
    {"Piano Ctrl+Wheel", "Zoom around the pointer without changing arrangement zoom"},
    {"Piano S / SNAP", "Toggle piano-roll snap independently from arrangement snap"},
    {"Drag velocity lane", "Adjust note velocity"},
    {"P. roll Ctrl+C / Ctrl+V", "Copy / paste notes at the playhead"},
    {"Q (piano roll)", "Quantize selection to the grid"},
    {"Pattern block (lanes)", "Click = open piano roll, drag = move every note"},
    {"F12 (pointer tune)",
     "Overlay + live calibration: [ ] scale, arrows offset, 0 reset, Enter saves and closes (shown automatically on "
     "first run)"},
};

static const char* audioWord(const AudioEngine& e) {
    if (e.silent) return "silent mode (no audio device)";
    return e.deviceStarted ? "audio device running" : "not started";
}

void App::drawAboutModal() {
    if (!aboutOpen) return;
    if (!ImGui::IsPopupOpen("About Vandrel")) ImGui::OpenPopup("About Vandrel");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("About Vandrel", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s %s", kProductName, kProductVersion);
        ImGui::TextUnformatted("Dark pixel-first sampler DAW.");
        ImGui::TextUnformatted("Dear ImGui + GLFW + miniaudio.");
        ImGui::TextUnformatted("");
        ImGui::TextDisabled("Audio: %s", audioWord(engine));
        if (ImGui::Button("[ OK ]")) {
            aboutOpen = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void App::drawShortcutsModal() {
    if (!shortcutsOpen) return;
    if (!ImGui::IsPopupOpen("Keyboard Shortcuts")) ImGui::OpenPopup("Keyboard Shortcuts");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_Appearing);
    if (ImGui::BeginPopupModal("Keyboard Shortcuts", &shortcutsOpen)) {
        if (ImGui::BeginTable("##keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("Keys", ImGuiTableColumnFlags_WidthFixed, 190);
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
            ImGui::EndTable();
        }
        if (ImGui::Button("[ close ]")) shortcutsOpen = false;
        if (!shortcutsOpen) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void App::zoomFit() {
    // The arrangement's width, as last laid out; the lanes start after the headers.
    ImGuiWindow* w = ImGui::FindWindowByName(kPanelNames[kPanelArrangement]);
    float width = w ? w->Size.x : dock.rects.slot[kSlotCenter].w;
    float z = fitZoom(width - headerWidth - 12, project.lengthSec());
    if (z > 0) zoom = z;
}

void App::selectAllClips() {
    selectedClips.clear();
    for (const Clip& c : project.clips) selectedClips.insert(c.id);
    for (const MidiPatternClip& m : project.midiClips) selectedClips.insert(m.id);
}

void App::audioStatusToast() {
    toast(engine.silent || !engine.deviceStarted ? "Audio: silent mode" : "Audio: device running");
}

}  // namespace qd
