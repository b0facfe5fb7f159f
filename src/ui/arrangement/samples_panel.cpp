// The samples panel: the sample pool as a filtered list of rows. A row previews,
// inserts, copies and renames its sample, and a press on it starts the drag that
// places the sample on the arrangement.
#include "ui/arrangement/samples_panel.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "doc/clip_stretch.h"
#include "ui/common/dock.h"
#include "model/paths.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

namespace {

constexpr float kRowHeight = 30;


// The file name part of a path (after the last '/' or '\').
std::string fileNamePart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sample clipboard takes this sample; pasted clips would win over it, so
// they are dropped.
void copySample(App& app, int sampleId) {
    app.sampleClipboard = sampleId;
    app.clipClipboard.clear();
    app.toast("Sample copied - paste in the arrangement", 3.0f);
}

// Inserts the sample 0.05 s after the last clip of track `index` and selects it.
void insertIntoTrack(App& app, int sampleId, int index) {
    const Track& t = app.project.tracks[size_t(index)];
    int clipId = insertSampleAt(app, sampleId, t.id, double(trackEnd(app, t)) + 0.05);
    if (clipId >= 0) setClipSelection(app, clipId);
}

void colorMenu(App& app, const Sample& s) {
    const uint32_t current = s.color;
    const int id = s.id;
    uint32_t picked = 0;
    if (colorMenuItems(current, picked)) setSampleColor(app, id, picked);
}

void fadesMenu(App& app, const Sample& s) {
    if (app.samples.fadeSampleId != s.id) {
        app.samples.fadeSampleId = s.id;
        app.samples.fadeIn = s.fadeInDefault;
        app.samples.fadeOut = s.fadeOutDefault;
    }
    const int id = s.id;
    ImGui::SliderFloat("Fade in (s)", &app.samples.fadeIn, 0.0f, 3.0f, "%.2f");
    const bool inHeld = ImGui::IsItemActive();
    ImGui::SliderFloat("Fade out (s)", &app.samples.fadeOut, 0.0f, 3.0f, "%.2f");
    const bool outHeld = ImGui::IsItemActive();
    if (!inHeld && !outHeld) {
        if (app.samples.fadeIn != s.fadeInDefault || app.samples.fadeOut != s.fadeOutDefault) setSampleFades(app, id, app.samples.fadeIn, app.samples.fadeOut);
        app.samples.fadeSampleId = 0;  // read afresh next frame
    }
    ImGui::TextDisabled("applied when inserted");
}

// The tempo a loop was played at: typed, guessed from its length, or cleared.
// Clips of the sample that follow the song's tempo are stretched by it.
void tempoMenu(App& app, const Sample& s) {
    if (app.samples.tempoSampleId != s.id) {
        app.samples.tempoSampleId = s.id;
        app.samples.tempo = s.bpm;
    }
    const int id = s.id;
    ImGui::SetNextItemWidth(120);
    ImGui::InputFloat("bpm", &app.samples.tempo, 0, 0, "%.2f");
    if (ImGui::IsItemDeactivatedAfterEdit()) setSampleTempo(app, id, app.samples.tempo);
    const float guess = guessLoopTempo(double(s.durationSec()), 4.0 * app.project.tsNum / std::max(1, app.project.tsDen));
    char label[80];
    if (guess > 0) {
        const double bars = double(s.durationSec()) / barSeconds(guess, app.project.tsNum, app.project.tsDen);
        std::snprintf(label, sizeof label, "Guess from Length: %.0f bpm (%.0f bars)", double(guess), bars);
    } else {
        std::snprintf(label, sizeof label, "Guess from Length: no whole bars at 70-180 bpm");
    }
    if (ImGui::MenuItem(label, nullptr, false, guess > 0)) {
        setSampleTempo(app, id, guess);
        app.samples.tempoSampleId = 0;
    }
    if (ImGui::MenuItem("Clear Tempo", nullptr, false, s.bpm > 0)) {
        setSampleTempo(app, id, 0);
        app.samples.tempoSampleId = 0;
    }
}

// The row's context menu "smpctx". Sets `openRename` when "Rename..." was chosen
// and `confirmDelete` when the deletion was confirmed.
void rowMenu(App& app, const Sample& s, bool& openRename, bool& confirmDelete) {
    if (!beginPaddedPopup("smpctx")) return;
    const int id = s.id;
    char path[1500];
    std::snprintf(path, sizeof path, "%s", s.path.empty() ? "(no path)" : s.path.c_str());
    ImGui::TextUnformatted(path);
    ImGui::Separator();
    if (ImGui::MenuItem("Rename...")) {
        std::snprintf(app.samples.renameBuf, sizeof app.samples.renameBuf, "%s", s.name.c_str());
        app.samples.renameId = id;
        openRename = true;
    }
    if (ImGui::BeginMenu("Color")) {
        colorMenu(app, s);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Insert Into Track")) {
        for (size_t i = 0; i < app.project.tracks.size(); ++i) {
            const Track& t = app.project.tracks[i];
            char label[300];
            std::snprintf(label, sizeof label, "%02d  %s", t.id % 100, t.name.c_str());
            ImGui::PushID(t.id);
            bool chosen = ImGui::MenuItem(label);
            ImGui::PopID();
            if (chosen) {
                insertIntoTrack(app, id, int(i));
                break;
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Default Fades")) {
        fadesMenu(app, s);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Tempo")) {
        tempoMenu(app, s);
        ImGui::EndMenu();
    } else if (app.samples.tempoSampleId == id) {
        app.samples.tempoSampleId = 0;  // read afresh when opened again
    }
    if (ImGui::MenuItem("Copy")) copySample(app, id);
    if (ImGui::MenuItem("Copy Path")) {
        ImGui::SetClipboardText(s.path.c_str());
        app.toast("Sample path copied", 3.0f);
    }
    ImGui::Separator();
    // A selectable that keeps the menu open, so the confirmation can open inside it.
    if (ImGui::Selectable("Delete...", false, ImGuiSelectableFlags_DontClosePopups)) ImGui::OpenPopup("smpdel");
    if (ImGui::BeginPopup("smpdel")) {
        ImGui::TextUnformatted("Remove sample and its clips from this project?");
        ImGui::Separator();
        if (ImGui::Button("Yes")) {
            confirmDelete = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("No")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (confirmDelete) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void renamePopup(App& app, int id, bool opening) {
    if (opening) ImGui::OpenPopup("smprename");
    if (!ImGui::BeginPopup("smprename")) {
        // Closed by a click elsewhere: the rename is dropped.
        if (app.samples.renameId == id && !opening) app.samples.renameId = 0;
        return;
    }
    if (app.samples.renameId != id) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::TextUnformatted("Name");
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##smpname", app.samples.renameBuf, sizeof app.samples.renameBuf,
                                        ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("OK") || enter) {
        renameSample(app, id, std::string(app.samples.renameBuf));  // an empty name leaves the old one
        app.samples.renameId = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        app.samples.renameId = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// One row; returns the id of a sample whose deletion was confirmed, else 0.
int sampleRow(App& app, const Sample& s, bool panelHovered) {
    const int id = s.id;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32* pal = palette();

    dl->AddRectFilled(o, ImVec2(o.x + w, o.y + kRowHeight), 0x0CFFFFFF);
    if (s.color) dl->AddRectFilled(o, ImVec2(o.x + 3, o.y + kRowHeight), s.color);
    const float dur = s.durationSec();
    if (s.data.size() > 2)
        drawWaveform(dl, s, 0.0f, dur > 0.001f ? dur : 0.001f, ImVec2(o.x + 2, o.y + 7.5f), ImVec2(o.x + 34, o.y + 22.5f),
                     s.color ? s.color : pal[kPalLoop], false);
    float labelX = o.x + 38;
    if (s.color) {
        dl->AddRectFilled(ImVec2(o.x + 38, o.y + 11), ImVec2(o.x + 46, o.y + 19), s.color);
        labelX = o.x + 50;
    }
    char label[300];
    std::snprintf(label, sizeof label, "%s.%03d", s.name.c_str(), id % 1000);
    ImFont* font = ImGui::GetFont();
    const int secs = int(std::lround(dur));
    char len[48];
    if (s.bpm > 0) std::snprintf(len, sizeof len, "%.0f bpm  %d:%02d", double(s.bpm), secs / 60, secs % 60);
    else std::snprintf(len, sizeof len, "%d:%02d", secs / 60, secs % 60);
    // The duration ends 4 px left of the "+" button so that a long one never runs
    // under it, and the name is shortened only where it would reach the duration.
    const float lenW = font->CalcTextSizeA(16, FLT_MAX, 0, len).x;
    const float lenX = o.x + w - 47 - lenW;
    // A name too long for the row ends in "..." (the tooltip has it whole).
    const std::string shown = fitText(label, 16, lenX - 4 - labelX);
    dl->PushClipRect(ImVec2(labelX, o.y), ImVec2(std::max(labelX, lenX - 4), o.y + kRowHeight), true);
    dl->AddText(font, 16, ImVec2(labelX, o.y + 2), pal[kPalText], shown.c_str());
    dl->PopClipRect();
    dl->AddText(font, 16, ImVec2(lenX, o.y + 2), pal[kPalDim], len);

    // The buttons come before the row's own button so that they take the pointer.
    ImGui::SetCursorScreenPos(ImVec2(o.x + w - 22, o.y + 4));
    if (ImGui::SmallButton(">")) preview(app, id);
    ImGui::SetCursorScreenPos(ImVec2(o.x + w - 43, o.y + 4));
    if (ImGui::SmallButton("+")) {
        int i = selectedTrackIndex(app);
        if (i < 0) app.toast("Select a track first", 3.0f);
        else insertIntoTrack(app, id, i);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Insert into selected track");

    ImGui::SetCursorScreenPos(o);
    ImGui::InvisibleButton("row", ImVec2(w > 1 ? w : 1, kRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (panelHovered && hovered && ImGui::IsMouseClicked(0)) {
        app.canvas.poolDragActive = true;
        app.canvas.poolDragInHand = false;
        app.canvas.poolDragSampleId = id;
    }
    if (hovered && !app.canvas.poolDragInHand)
        ImGui::SetTooltip("%s.%03d  \xC2\xB7  drag onto the arrangement to place a clip\ndouble-click to preview",
                          s.name.c_str(), id % 1000);
    if (hovered && ImGui::IsMouseDoubleClicked(0)) preview(app, id);
    if (hovered && ImGui::IsMouseClicked(1)) ImGui::OpenPopup("smpctx");
    if (hovered && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_C, false)) copySample(app, id);

    bool openRename = false, confirmDelete = false;
    rowMenu(app, s, openRename, confirmDelete);
    renamePopup(app, id, openRename);
    return confirmDelete ? id : 0;
}

}  // namespace

void drawSamplesPanel(App& app) {
    if (!app.dock.panelVisible[kPanelSamples]) return;
    preparePanel(app, kPanelSamples, ImGuiWindowFlags_NoCollapse);
    ImGui::SetNextWindowSize(ImVec2(app.dock.panelsW, 320), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("SAMPLES", &app.dock.panelVisible[kPanelSamples])) {
        if (ImGui::Button("[ IMPORT... ]")) app.pendingAction = kActionImportSample;
        ImGui::SameLine();
        ImGui::TextDisabled("%d", int(app.project.samples.size()));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 22);
        ImGui::InputText("##smpfilter", app.samples.filter, sizeof app.samples.filter);
        ImGui::SameLine();
        if (ImGui::SmallButton("X")) app.samples.filter[0] = 0;
        ImGui::Separator();

        const bool panelHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
        int deleteId = 0;
        int listed = 0;
        ImGui::BeginChild("SmpList");
        const std::string filter = sl(app.samples.filter);
        for (size_t i = 0; i < app.project.samples.size(); ++i) {
            const Sample& s = app.project.samples[i];
            if (!filter.empty() && sl(s.name).find(filter) == std::string::npos &&
                sl(fileNamePart(s.path)).find(filter) == std::string::npos)
                continue;
            ++listed;
            ImGui::PushID(s.id);
            // Rows only read the pool; every change they ask for is a command that
            // may reallocate it, so the row is the last use of `s` this pass.
            int del = sampleRow(app, app.project.samples[i], panelHovered);
            ImGui::PopID();
            if (del) deleteId = del;
            if (i >= app.project.samples.size()) break;
        }
        if (deleteId) deleteSample(app, deleteId);
        if (!filter.empty() && listed == 0) ImGui::TextDisabled("no matches");
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace qd
