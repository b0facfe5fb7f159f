// The piano roll's toolbar: pattern and instrument pickers, view buttons, grid
// and automation choices, the pattern's own play and stop. Its items flow left
// to right and start a new line where the next one would not fit, so a docked
// or narrow piano roll shows every control instead of cutting the last ones off.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "instruments/synth.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/midi/piano_roll.h"

namespace qd {

namespace {

float barLength(const App& app) {
    return app.grid.bpm > 0 ? 60.0f / app.grid.bpm * float(std::max(app.grid.beatsPerBar, 1)) : 0.0f;
}

// Width of a button with this label (the part before "##" or "###").
float buttonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

// Places the next item of `width` px after the previous one, or at the start of
// the next line when the rest of this one is too short.
void flow(float width) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

void instrumentCombo(App& app, Track& t) {
    char preview[160];
    const int patch = synthPatchByName(t.instrument);
    if (patch >= 0) {
        const int count = synthProgramCount(patch);
        const char* prog = count > 0 ? synthProgramName(patch, std::clamp(t.program, 0, count - 1)) : nullptr;
        std::snprintf(preview, sizeof preview, "%s - %s", t.instrument.c_str(), prog ? prog : "");
    } else {
        std::snprintf(preview, sizeof preview, "%s", t.instrument.empty() ? "Dazar" : t.instrument.c_str());
    }
    const float width = ImGui::CalcTextSize(preview).x + 22 + ImGui::GetStyle().FramePadding.x * 2;
    flow(width);
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##instsel", preview);
    if (ImGui::IsItemHovered() && !open) ImGui::SetTooltip("Instrument of this pattern");
    if (!open) return;
    const int trackId = t.id;
    const std::string current = t.instrument;
    const int currentProgram = t.program;
    for (int b = 0; b < 4; ++b) {
        const char* bank = kSynthBankNames[b];
        ImGui::SetNextItemOpen(current == bank, ImGuiCond_Appearing);
        if (!ImGui::CollapsingHeader(bank)) continue;
        ImGui::PushID(b);
        for (int p = 0; p < synthProgramCount(b); ++p) {
            char label[96];
            std::snprintf(label, sizeof label, "  %s##%d", synthProgramName(b, p), p);
            if (ImGui::Selectable(label, current == bank && currentProgram == p))
                setTrackInstrument(app, trackId, bank, p);
        }
        ImGui::PopID();
    }
    for (size_t i = 0; i < app.soundFonts.size(); ++i) {
        char label[160];
        std::snprintf(label, sizeof label, "ST: %s##sf%zu", app.soundFonts[i]->name.c_str(), i);
        if (ImGui::Selectable(label, patch < 0 && current == app.soundFonts[i]->name))
            setTrackInstrument(app, trackId, app.soundFonts[i]->name, 0);
    }
    ImGui::EndCombo();
}

void fitPattern(App& app, const Track& t, float winW) {
    PianoRollState& pr = app.pianoRoll;
    float m = 0, h = 4 * barLength(app);
    const int pat = editedPattern(app, t.id);
    if (std::any_of(t.notes.begin(), t.notes.end(), [&](const MidiNote& n) { return n.pattern == pat; })) {
        m = FLT_MAX;
        h = -FLT_MAX;
        for (const MidiNote& n : t.notes) {
            if (n.pattern != pat) continue;
            m = std::min(m, n.start);
            h = std::max(h, n.start + n.length);
        }
    }
    for (const AutomationLane& l : t.automation)
        if (!l.points.empty()) {
            m = std::min({m, l.points.front().t, l.points.back().t});
            h = std::max({h, l.points.front().t, l.points.back().t});
        }
    const float span = std::max(h - m, barLength(app));
    const float width = winW - 68 - 12;
    if (width > 60 && span > 0) pr.zoom = std::clamp(width / (span * 1.08f), 4.0f, 1024.0f);
    pr.scrollX = std::max(0.0f, m * pr.zoom - 12);
}

bool button(const char* label, const char* tip) {
    flow(buttonWidth(label));
    const bool pressed = ImGui::Button(label);
    if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    return pressed;
}

bool toggle(bool on, const char* onLabel, const char* offLabel, const char* tip) {
    flow(std::max(buttonWidth(onLabel), buttonWidth(offLabel)));
    const bool pressed = dimToggle(on, onLabel, offLabel);
    if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    return pressed;
}

}  // namespace

void pianoRollToolbar(App& app, Track& t, float localPlayhead, float winW) {
    PianoRollState& pr = app.pianoRoll;
    ImGui::SetNextItemWidth(std::min(150.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::BeginCombo("##prpattern", t.name.c_str())) {
        for (const Track& o : app.project.tracks) {
            if (o.kind != kTrackMidi) continue;
            ImGui::PushID(o.id);
            if (ImGui::Selectable(o.name.c_str(), o.id == t.id) && o.id != t.id) {
                app.selectedMidiTrack = o.id;
                app.prSelection.clear();
                pr.scrollX = 0;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Pattern being edited");
    }
    instrumentCombo(app, t);

    if (button("Fit", "Fit the whole pattern into view")) fitPattern(app, t, winW);
    if (button("Center", "Scroll the playhead to the middle"))
        pr.scrollX = std::max(0.0f, localPlayhead * pr.zoom - (winW - 68 - 12) * 0.5f);
    if (toggle(pr.follow, "[FOLLOW]###follow", "Follow###follow", "Keep the playhead visible during playback"))
        pr.follow = !pr.follow;
    if (toggle(pr.snap, "[SNAP]###snap", "Snap###snap", "Snap notes to the grid (S)")) pr.snap = !pr.snap;

    static const char* const kGridNames[6] = {"1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"};
    int gridIndex = std::clamp(pr.grid, 0, 5);
    flow(72);
    ImGui::SetNextItemWidth(72);
    if (ImGui::Combo("##prgrid", &gridIndex, kGridNames, 6)) pr.grid = gridIndex;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Grid of the notes");
    int param = std::clamp(pr.automationParam, 0, 3);
    flow(100);
    ImGui::SetNextItemWidth(100);
    if (ImGui::Combo("##automation", &param, kAutomationNames, 4)) pr.automationParam = param;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Choose the instrument parameter shown in the automation lane");

    const bool auditioning = app.playing && app.auditionEnd >= 0 && app.auditionTrack == t.id;
    if (button(auditioning ? "Playing###play" : "Play###play",
               "Audition this pattern alone, from the start\n(Space does the same while this window has focus)"))
        auditionPattern(app, t.id);
    if (button("Stop###stop", "Stop the preview")) stopTransport(app);

    const int pat = editedPattern(app, t.id);
    const Pattern* shown = t.patternById(pat);
    const long inPattern = long(std::count_if(t.notes.begin(), t.notes.end(), [&](const MidiNote& n) { return n.pattern == pat; }));
    std::string count = counted(inPattern, "note", "notes");
    if (shown && t.patterns.size() > 1) count = shown->name + ": " + count;
    flow(ImGui::CalcTextSize(count.c_str()).x + ImGui::CalcTextSize("(?)").x + ImGui::GetStyle().ItemSpacing.x);
    ImGui::AlignTextToFramePadding();
    dimText("%s", count.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("click: add \xC2\xB7 drag: set length / move \xC2\xB7 edge drag: extend \xC2\xB7 "
                          "middle-click: delete\nCtrl+C/V: copy / paste \xC2\xB7 Ctrl+D: duplicate \xC2\xB7 "
                          "Q: quantize \xC2\xB7 Space: preview & stop\n"
                          "Automation lane: click/drag points \xC2\xB7 right-click removes \xC2\xB7 "
                          "heard live and in the mixdown");
    ImGui::Separator();
}

}  // namespace qd
