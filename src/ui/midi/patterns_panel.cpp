// The "PATTERNS" panel: the list of MIDI pattern tracks and the 16-step drum grid
// of the selected one.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "ui/common/widgets.h"
#include "doc/midi_edits.h"
#include "ui/common/dock.h"
#include "view/dock_layout.h"
#include "ui/common/theme.h"
#include "ui/midi/panels.h"
#include "ui/midi/patterns_panel.h"

namespace qd {

namespace {

float midX() { return (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f; }
float midY() { return (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f; }

ImVec4 colV(int i) { return ImGui::ColorConvertU32ToFloat4(palette()[i]); }

// Text in palette entry `i`, wrapped at the column's edge.
void wrappedText(int i, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colV(i));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void openPianoRoll(App& app) {
    app.prSelection.clear();
    app.pianoRoll.open = true;
    app.pianoRoll.focusRequest = true;
}

// One row of the pattern list; false when the track was deleted.
bool patternRow(App& app, const Track& t, int number) {
    const int id = t.id;
    ImGui::PushID(id);
    const float buttonsW = 82;
    PatternsState& ps = app.patterns;
    if (ps.renaming == id) {
        ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - buttonsW, 40.0f));
        if (ps.renameFocus) {
            ImGui::SetKeyboardFocusHere();
            ps.renameFocus = false;
        }
        const bool enter = ImGui::InputText("##pn", ps.renameBuffer, sizeof ps.renameBuffer,
                                            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
        if (enter || ImGui::IsItemDeactivatedAfterEdit()) {
            ps.renaming = 0;
            const std::string name = ps.renameBuffer;
            if (!name.empty() && name != t.name) renameTrack(app, id, name);
        } else if (ImGui::IsItemDeactivated()) {
            ps.renaming = 0;
        }
    } else {
        char label[300];
        std::snprintf(label, sizeof label, "%02d  %s", number, t.name.c_str());
        const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x - buttonsW, 40.0f), 0);
        if (ImGui::Selectable(label, app.selectedMidiTrack == id, 0, size)) {
            app.selectedMidiTrack = id;
            const MidiPatternClip* inst = firstInstance(app.project, id);
            app.selectedPatternClip = inst ? inst->id : 0;
            openPianoRoll(app);
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Click: edit in piano roll\nDouble-click: rename");
            if (ImGui::IsMouseDoubleClicked(0)) {
                ps.renaming = id;
                ps.renameFocus = true;
                app.prSelection.clear();
                std::snprintf(ps.renameBuffer, sizeof ps.renameBuffer, "%s", t.name.c_str());
            }
        }
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("I")) {
        float time = app.playhead;
        if (app.canvas.snapEnabled) time = app.grid.snap(time, app.canvas.zoom);
        if (int inst = addMidiPatternInstance(app, id, time)) {
            app.selectedMidiTrack = id;
            app.selectedPatternClip = inst;
            app.selectedClips = {inst};
        }
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add shared instance at playhead");
    ImGui::SameLine();
    if (ImGui::SmallButton("+")) {
        if (int copy = duplicateMidiTrack(app, id)) {
            app.selectedMidiTrack = copy;
            for (const MidiPatternClip& c : app.project.midiClips)
                if (c.trackId == copy) app.selectedPatternClip = c.id;
            openPianoRoll(app);
        }
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Duplicate pattern");
    ImGui::SameLine();
    const bool remove = ImGui::SmallButton("X");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete pattern");
    if (remove) {
        removeMidiTrack(app, id);
        ImGui::PopID();
        return false;
    }

    const Track* tr = app.project.trackById(id);  // the buttons may have changed the track list
    if (tr) {
        char summary[96];
        std::snprintf(summary, sizeof summary, "%s | %s | %s",
                      counted(long(tr->notes.size()), "note", "notes").c_str(),
                      counted(std::lround(patternBars(app, *tr)), "bar", "bars").c_str(),
                      counted(long(instanceCount(app, id)), "instance", "instances").c_str());
        if (ImGui::CalcTextSize(summary).x > ImGui::GetContentRegionAvail().x) {
            wrappedText(kPalDim, summary);  // a narrow column: the summary wraps, no instrument name
        } else {
            ImGui::TextColored(colV(kPalDim), "%s", summary);
            const char* inst = tr->instrument.empty() ? "Synth" : tr->instrument.c_str();
            const float w = ImGui::CalcTextSize(inst).x;
            ImGui::SameLine();
            const float room = ImGui::GetContentRegionAvail().x;
            if (room > w + 6) {
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room - w - 4);
                ImGui::TextColored(colV(kPalDim), "%s", inst);
            } else {
                ImGui::NewLine();
            }
        }
    }
    ImGui::Dummy(ImVec2(0, 3));
    ImGui::PopID();
    return true;
}

void drumMachine(App& app) {
    PatternsGeometry& geo = app.patterns.geo;
    Track* t = app.project.trackById(app.selectedMidiTrack);
    if (!t || t->kind != kTrackMidi) {
        ImGui::TextColored(colV(kPalDim), "Select a MIDI pattern to edit its beat.");
        return;
    }
    const int id = t->id;
    if (!(t->instrument == "Studio" && t->program == 5)) {
        // In a narrow column the button gives up its side padding before it outgrows the column.
        // A column a scrollbar has narrowed gets the short label.
        const char* kLabel = ImGui::CalcTextSize("Use Studio Drum Kit").x <= ImGui::GetContentRegionAvail().x
                                 ? "Use Studio Drum Kit"
                                 : "Studio Drum Kit";
        const float spare = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(kLabel).x;
        const float pad = std::clamp(spare * 0.5f, 0.0f, ImGui::GetStyle().FramePadding.x);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, ImGui::GetStyle().FramePadding.y));
        if (ImGui::Button(kLabel)) setTrackInstrument(app, id, "Studio", 5);
        ImGui::PopStyleVar();
    }
    const float step = drumStepLength(app);
    if (step > 0) {
        // The steps line up in one column after the longest label; in a column too
        // narrow for both they go under their label.
        const float labelW = ImGui::CalcTextSize("Closed Hat 09-16").x + 8;
        // The steps narrow (to 10 px) before they outgrow a column a scrollbar has narrowed.
        const float stepW = std::clamp((ImGui::GetContentRegionAvail().x - 7 * 2) / 8, 10.0f, 17.0f);
        const float stepsW = 8 * stepW + 7 * 2;
        const bool beside = ImGui::GetContentRegionAvail().x >= labelW + stepsW;
        const float indent = std::clamp(ImGui::GetContentRegionAvail().x - stepsW, 0.0f, 8.0f);
        for (int row = 0; row < kDrumRows; ++row) {
            ImGui::PushID(row);
            for (int half = 0; half < 2; ++half) {
                ImGui::Text("%s %02d-%02d", kDrumRowNames[row], half * 8 + 1, half * 8 + 8);
                for (int k = half * 8; k < half * 8 + 8; ++k) {
                    if (k > half * 8) ImGui::SameLine(0, 2.0f);
                    else if (beside) ImGui::SameLine(labelW);
                    else ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
                    ImGui::PushID(k);
                    const int hit = drumStepNote(app, *app.project.trackById(id), row, k);
                    ImGui::PushStyleColor(ImGuiCol_Button, hit ? colV(kPalAccent) : colV(kPalScrollTrack));
                    ImGui::PushStyleColor(ImGuiCol_Text, hit ? colV(kPalBackground) : colV(kPalDim));
                    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
                    if (ImGui::Button(hit ? "X" : ".", ImVec2(std::floor(stepW), 18))) toggleDrumStep(app, id, row, k);
                    geo.stepX[row][k] = midX();
                    geo.stepY[row][k] = midY();
                    geo.drumShown = true;
                    ImGui::PopStyleVar();
                    ImGui::PopStyleColor(2);
                    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s, step %d", kDrumRowNames[row], k + 1);
                    ImGui::PopID();
                }
            }
            ImGui::PopID();
        }
    }
    wrappedText(kPalDim, "16 steps / bar - clicks add or remove notes in the active pattern");
}

}  // namespace

float drumStepLength(const App& app) {
    if (!(app.grid.bpm > 0)) return 0;
    return float(app.grid.beatsPerBar) * 60.0f / app.grid.bpm / 16.0f;
}

int drumStepNote(const App& app, const Track& t, int row, int step) {
    const float len = drumStepLength(app);
    if (!(len > 0) || row < 0 || row >= kDrumRows) return 0;
    const float at = float(step) * len;
    const int pat = editedPattern(app, t.id);
    for (const MidiNote& n : t.notes)
        if (n.pattern == pat && n.pitch == kDrumPitches[row] && std::fabs(n.start - at) <= 0.35f * len) return n.id;
    return 0;
}

void toggleDrumStep(App& app, int trackId, int row, int step) {
    const Track* t = app.project.trackById(trackId);
    if (!t || t->kind != kTrackMidi || row < 0 || row >= kDrumRows) return;
    const float len = drumStepLength(app);
    if (!(len > 0)) return;
    if (int hit = drumStepNote(app, *t, row, step)) deletePianoNotes(app, trackId, {hit});
    else addPianoNote(app, trackId, kDrumPitches[row], float(step) * len, 0.82f * len, 0.84f);
}

float patternBars(const App& app, const Track& t) {
    const float bar = float(std::max(app.grid.beatsPerBar, 1)) * (app.grid.bpm > 0 ? 60.0f / app.grid.bpm : 0.0f);
    if (!(bar > 0)) return 1;
    float end = 0;
    for (const MidiNote& n : t.notes) end = std::max(end, n.start + n.length);
    for (const AutomationLane& l : t.automation)
        for (const AutomationPoint& p : l.points) end = std::max(end, p.t);
    return std::max(1.0f, std::ceil(end / bar));
}

size_t instanceCount(const App& app, int trackId) {
    return size_t(std::count_if(app.project.midiClips.begin(), app.project.midiClips.end(),
                                [&](const MidiPatternClip& c) { return c.trackId == trackId; }));
}

void drawPatternsPanel(App& app) {
    PatternsGeometry& geo = app.patterns.geo;
    geo = PatternsGeometry();
    if (!app.dock.panelVisible[kPanelPatterns]) return;
    if (app.dock.dockLeft) dockPanel(app, kPanelPatterns, app.dock.dockLeft);
    preparePanel(app, kPanelPatterns);
    if (ImGui::Begin("PATTERNS", &app.dock.panelVisible[kPanelPatterns])) {
        wrappedText(kPalAccent, "MIDI sequences (patterns)");
        ImGui::Separator();

        std::vector<int> ids;
        for (const Track& t : app.project.tracks)
            if (t.kind == kTrackMidi) ids.push_back(t.id);
        int number = 0;
        for (int id : ids) {
            const Track* t = app.project.trackById(id);
            if (!t) continue;
            ++number;
            patternRow(app, *t, number);
        }

        ImGui::Separator();
        ImGui::SetNextItemOpen(true, ImGuiCond_FirstUseEver);
        if (ImGui::CollapsingHeader("DRUM MACHINE", ImGuiTreeNodeFlags_DefaultOpen)) drumMachine(app);

        ImGui::Separator();
        const bool add = ImGui::Button("[ + New Pattern ]", ImVec2(-FLT_MIN, 0));
        geo.newX = midX();
        geo.newY = midY();
        if (add) {
            char name[32];
            std::snprintf(name, sizeof name, "Pattern %zu", ids.size() + 1);
            if (addMidiTrack(app, name)) openPianoRoll(app);
        }
        if (ids.empty())
            ImGui::TextColored(colV(kPalAccent), "No patterns yet.\nCreate one above; it opens\nin the piano roll.");
        drawPatternList(app);  // last, so that the grid and the buttons above keep their places
    }
    ImGui::End();
}

}  // namespace qd
