// The patterns of the selected MIDI track, in the patterns panel.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/commands/pattern_commands.h"
#include "doc/midi_edits.h"
#include "ui/common/theme.h"
#include "ui/midi/panels.h"
#include "ui/midi/patterns_panel.h"

namespace qd {

namespace {

float midX() { return (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f; }
float midY() { return (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f; }

size_t notesIn(const Track& t, int patternId) {
    return size_t(std::count_if(t.notes.begin(), t.notes.end(), [&](const MidiNote& n) { return n.pattern == patternId; }));
}

void openPianoRoll(App& app) {
    app.pianoRoll.open = true;
    app.pianoRoll.focusRequest = true;
}

void renameField(App& app, int trackId, const Pattern& pt, float buttonsW) {
    PatternsState& ps = app.patterns;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - buttonsW, 20.0f));
    if (ps.renameFocus) {
        ImGui::SetKeyboardFocusHere();
        ps.renameFocus = false;
    }
    const bool enter = ImGui::InputText("##ptn", ps.patternNameBuffer, sizeof ps.patternNameBuffer,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (enter || ImGui::IsItemDeactivatedAfterEdit()) {
        ps.renamingPattern = -1;
        renameTrackPattern(app, trackId, pt.id, ps.patternNameBuffer);
    } else if (ImGui::IsItemDeactivated()) {
        ps.renamingPattern = -1;
    }
}

// One row; false when a button changed the list (the caller stops drawing it this frame).
bool patternListRow(App& app, const Track& t, const Pattern& pt, int edited) {
    PatternsGeometry& geo = app.patterns.geo;
    const int trackId = t.id, patternId = pt.id;
    const int row = geo.rows < PatternsGeometry::kMaxRows ? geo.rows++ : -1;
    ImGui::PushID(patternId);
    // Room for the two small buttons after the name, so that a narrow column holds the row.
    const ImGuiStyle& st = ImGui::GetStyle();
    const float buttonsW = ImGui::CalcTextSize("D").x + ImGui::CalcTextSize("X").x + 4 * st.FramePadding.x +
                           2 * st.ItemSpacing.x + 1;
    if (app.patterns.renamingPattern == patternId) {
        renameField(app, trackId, pt, buttonsW);
    } else {
        char label[320];
        std::snprintf(label, sizeof label, "%s  (%zu)", pt.name.c_str(), notesIn(t, patternId));
        const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x - buttonsW, 20.0f), 0);
        if (ImGui::Selectable(label, patternId == edited, 0, size)) {
            editPattern(app, trackId, patternId);
            openPianoRoll(app);
        }
        if (ImGui::IsItemActivated()) {  // pressed: a drag may take it to the arrangement
            app.canvas.patternDragActive = true;
            app.canvas.patternDragInHand = false;
            app.canvas.patternDragTrack = trackId;
            app.canvas.patternDragId = patternId;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Click: edit in piano roll\nDrag onto the track's lane: place it\nDouble-click: rename");
            if (ImGui::IsMouseDoubleClicked(0)) {
                app.patterns.renamingPattern = patternId;
                app.patterns.renameFocus = true;
                std::snprintf(app.patterns.patternNameBuffer, sizeof app.patterns.patternNameBuffer, "%s", pt.name.c_str());
            }
        }
    }
    if (row >= 0) {
        geo.rowPattern[row] = patternId;
        geo.rowX[row] = midX();
        geo.rowY[row] = midY();
    }
    ImGui::SameLine();
    const bool dup = ImGui::SmallButton("D");
    if (row >= 0) geo.dupX[row] = midX();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Duplicate pattern (with its notes)");
    ImGui::SameLine();
    ImGui::BeginDisabled(t.patterns.size() < 2);
    const bool del = ImGui::SmallButton("X");
    ImGui::EndDisabled();
    if (row >= 0) geo.delX[row] = midX();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(t.patterns.size() < 2 ? "A track keeps at least one pattern"
                                                : "Delete pattern and its instances");
    ImGui::PopID();
    if (dup) {
        duplicateTrackPattern(app, trackId, patternId);
        return false;
    }
    if (del) {
        deleteTrackPattern(app, trackId, patternId);
        return false;
    }
    return true;
}

}  // namespace

void drawPatternList(App& app) {
    const Track* t = midiTrack(app.project, app.selectedMidiTrack);
    if (!t) return;
    ImGui::Separator();
    PatternsGeometry& geo = app.patterns.geo;
    ImGui::PushStyleColor(ImGuiCol_Text, palette()[kPalAccent]);
    ImGui::TextWrapped("PATTERNS OF %s", t->name.c_str());
    ImGui::PopStyleColor();
    const bool add = ImGui::SmallButton("+ New");
    geo.addX = midX();
    geo.addY = midY();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("New empty pattern on this track");
    const int trackId = t->id;
    if (add) {
        newPattern(app, trackId);
        openPianoRoll(app);
        return;
    }
    const int edited = editedPattern(app, trackId);
    const std::vector<Pattern> list = t->patterns;  // a button may change the track
    for (const Pattern& pt : list)
        if (!patternListRow(app, *t, pt, edited)) break;
}

}  // namespace qd
