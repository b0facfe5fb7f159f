// The "TRACK INSPECTOR" window: INSTRUMENT (instrument, SoundFont preset,
// transpose, synth knobs), FX (the effect rack) and NOTES (read-only list).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "doc/pattern_edits.h"
#include "ui/common/dock.h"
#include "instruments/synth.h"
#include "view/dock_layout.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/arrangement/clip_controls.h"
#include "ui/fx/fx_rack.h"
#include "ui/midi/inspector_rules.h"
#include "ui/midi/panels.h"
#include "ui/midi/piano_roll.h"

namespace qd {

namespace {

constexpr const char* kKnobTips[4] = {
    "Filter cutoff - sweeps a low-pass (double-click: OFF)",
    "Filter resonance with the cutoff on",
    "Extra attack time (double-click: none)",
    "Extra release time (double-click: none)",
};

ImVec4 colV(int i) { return ImGui::ColorConvertU32ToFloat4(palette()[i]); }

const Track* firstMidiTrack(const App& app) {
    for (const Track& t : app.project.tracks)
        if (t.kind == kTrackMidi) return &t;
    return nullptr;
}

constexpr float kPi = 3.14159265f;

void knob(App& app, int trackId, int index) {
    ImGui::PushID(1000 + index);
    const ImVec2 tl = ImGui::GetCursorScreenPos();
    InspectorGeometry& geo = app.inspector.geo;
    geo.knobsShown = true;
    geo.knobX[index] = tl.x;
    geo.knobY[index] = tl.y;
    ImGui::InvisibleButton("k", ImVec2(44, 66));
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemActivated()) knobPress(app, trackId, index, io.MousePos.y);
    if (active) knobHeld(app, io.MousePos.y, io.KeyShift);
    if (ImGui::IsItemDeactivated()) knobRelease(app);
    if (hovered && ImGui::IsMouseDoubleClicked(0)) knobDoubleClick(app, trackId, index);

    const float v = knobShownValue(app, trackId, index);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c(tl.x + 22, tl.y + 17);
    dl->AddCircleFilled(c, 14, 0xFF0F1110u, 32);
    dl->AddCircleFilled(c, 12, 0xFF2C302Eu, 32);
    dl->AddCircle(c, 12, 0x96000000u, 32, 1.0f);
    const float a0 = -135.0f * kPi / 180 - kPi / 2, a1 = 135.0f * kPi / 180 - kPi / 2;
    dl->PathArcTo(c, 11, a0, a1, 32);
    dl->PathStroke(0xFF585E5Cu, 0, 2.5f);
    const float av = a0 + (a1 - a0) * v;
    if (v > 0.001f) {
        dl->PathArcTo(c, 11, a0, av, 32);
        dl->PathStroke(palette()[kPalAccent], 0, 2.5f);
    }
    dl->AddLine(c, ImVec2(c.x + 8 * std::cos(av), c.y + 8 * std::sin(av)), 0xFFC3CDCDu, 2.0f);
    if (hovered || active) dl->AddCircle(c, 15.5f, 0x5A4FDFDFu, 32, 1.0f);
    char text[32];
    knobValueText(text, sizeof text, index, v);
    // Label and value centred under the knob at the pixel font's own size (legible),
    // so the knobs stand wider apart than the button.
    const float lw = ImGui::CalcTextSize(kKnobLabels[index]).x, vw = ImGui::CalcTextSize(text).x;
    dl->AddText(ImVec2(c.x - lw * 0.5f, tl.y + 33), palette()[kPalText], kKnobLabels[index]);
    dl->AddText(ImVec2(c.x - vw * 0.5f, tl.y + 49), 0xFFC3CDCDu, text);
    if (hovered) ImGui::SetTooltip("%s\n%s   (shift: fine, double-click: reset)", kKnobTips[index], text);
    ImGui::PopID();
}

void builtInInstruments(App& app, const Track& t) {
    ImGui::TextColored(colV(kPalDim), "BUILT-IN INSTRUMENTS");
    const int trackId = t.id;
    const std::string current = t.instrument;
    const int program = t.program;
    // A new track or instrument (the drum kit button, the piano roll's picker)
    // opens the bank in use; otherwise the headers stay as the user left them.
    const bool follow = app.inspector.banksTrack != trackId || app.inspector.banksInstrument != current;
    app.inspector.banksTrack = trackId;
    app.inspector.banksInstrument = current;
    for (int b = 0; b < 4; ++b) {
        const char* bank = kSynthBankNames[b];
        ImGui::SetNextItemOpen(current == bank, follow ? ImGuiCond_Always : ImGuiCond_FirstUseEver);
        if (!ImGui::CollapsingHeader(bank)) continue;
        ImGui::PushID(b);
        for (int p = 0; p < synthProgramCount(b); ++p) {
            ImGui::PushID(p);
            const char* name = synthProgramName(b, p);
            if (ImGui::Selectable(name, current == bank && program == p, 0,
                                  ImVec2(std::max(ImGui::GetContentRegionAvail().x - 50, 40.0f), 0))) {
                setTrackInstrument(app, trackId, bank, p);
                app.prSelection.clear();
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s - %s (%s)", bank, name, kInstrumentPlugins[b].vendor);
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 46);
            ImGui::TextColored(colV(kPalDim), "%s", bank);
            ImGui::PopID();
        }
        ImGui::PopID();
    }
}

// The presets of `sf` by bank and number, those whose label holds the filter;
// a click is one "Set instrument" step.
void presetList(App& app, int trackId, const SoundFont& sf, int program) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##presetFilter", "filter presets", app.inspector.presetFilter,
                             sizeof app.inspector.presetFilter);
    const std::vector<int> order = sf2PresetsInOrder(sf);
    std::vector<std::string> shown;
    std::vector<int> index;
    for (int p : order) {
        std::string label = sf2PresetLabel(sf.presets[size_t(p)]);
        if (!presetFilterMatches(label, app.inspector.presetFilter)) continue;
        shown.push_back(std::move(label));
        index.push_back(p);
    }
    const float rows = float(std::clamp<size_t>(shown.size(), 1, 10));
    ImGui::BeginChild("PresetList", ImVec2(0, rows * ImGui::GetTextLineHeightWithSpacing() + 6), true);
    if (shown.empty()) ImGui::TextColored(colV(kPalDim), "no preset matches");
    ImGuiListClipper clip;
    clip.Begin(int(shown.size()));
    int chosen = -1;
    while (clip.Step())
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            ImGui::PushID(i);
            const int p = index[size_t(i)];
            if (ImGui::Selectable(shown[size_t(i)].c_str(), p == program)) chosen = p;
            ImGui::PopID();
        }
    ImGui::EndChild();
    if (chosen >= 0 && chosen != program) {
        setTrackInstrument(app, trackId, sf.name, chosen);
        app.prSelection.clear();
    }
}

void soundFonts(App& app, int trackId) {
    ImGui::Separator();
    ImGui::TextColored(colV(kPalDim), "SOUNDFONT");
    if (ImGui::Button("[ Load .sf2... ]", ImVec2(-FLT_MIN, 0))) app.pendingAction = kActionLoadSoundFont;
    for (size_t i = 0; i < app.soundFonts.size(); ++i) {
        const SoundFont& sf = *app.soundFonts[i];
        if (app.doc.soundFontNamed(sf.name) != &sf) continue;  // a newer bank of that name replaced it
        Track* t = app.project.trackById(trackId);
        if (!t) return;
        const bool uses = !isSynthPlugin(t->instrument) && t->instrument == sf.name;
        ImGui::PushID(int(i));
        if (ImGui::Selectable(sf.name.c_str(), uses)) {
            if (!uses) setTrackInstrument(app, trackId, sf.name, 0);
            app.prSelection.clear();
        }
        t = app.project.trackById(trackId);
        if (t && !isSynthPlugin(t->instrument) && t->instrument == sf.name) {
            if (t->program >= sf.presetCount) t->program = 0;  // a preset the bank lacks plays as preset 0
            presetList(app, trackId, sf, t->program);
        }
        ImGui::PopID();
    }
    // Banks the project names that could not be loaded: their tracks keep their preset.
    for (const SoundFontRef& ref : app.project.soundFonts) {
        if (app.doc.soundFontNamed(ref.name)) continue;
        const Track* t = app.project.trackById(trackId);
        const bool uses = t && t->instrument == ref.name;
        ImGui::TextColored(colV(uses ? kPalAccent : kPalDim), "%s (not found)", ref.name.c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\nLoad it again to hear its tracks", ref.path.c_str());
        if (uses) ImGui::TextColored(colV(kPalDim), "preset %d kept", t->program);
    }
}

void notesTab(App& app) {
    const Track* t = app.project.trackById(app.selectedMidiTrack);
    if (!t || t->kind != kTrackMidi) t = firstMidiTrack(app);
    if (!t) {
        ImGui::TextColored(colV(kPalDim), "No MIDI track yet.");
        ImGui::Spacing();
        ImGui::TextWrapped("Create one from the INSTRUMENT tab, then edit its notes in the PIANO ROLL.");
        return;
    }
    // The pattern the piano roll edits: the selected instance's, else the track's first.
    const int pattern = editedPattern(app.project, t->id, app.selectedPatternClip);
    const std::vector<const MidiNote*> order = notesByStart(*t, pattern);
    ImGui::TextUnformatted(t->name.c_str());
    for (const Pattern& pt : t->patterns)
        if (pt.id == pattern && t->patterns.size() > 1) {
            ImGui::SameLine();
            ImGui::TextUnformatted(pt.name.c_str());
        }
    ImGui::SameLine();
    ImGui::TextColored(colV(kPalDim), "(%s)", counted(long(order.size()), "note", "notes").c_str());
    ImGui::Separator();
    if (order.empty()) {
        ImGui::TextColored(colV(kPalDim), t->notes.empty() ? "Empty track. Draw notes in the PIANO ROLL."
                                                           : "Empty pattern. Draw notes in the PIANO ROLL.");
        return;
    }
    int lo = 127, hi = 0;
    float end = 0, lastStart = 0, longest = 0;
    for (const MidiNote* np : order) {
        const MidiNote& n = *np;
        lo = std::min(lo, n.pitch);
        hi = std::max(hi, n.pitch);
        end = std::max(end, n.start + n.length);
        lastStart = std::max(lastStart, n.start);
        longest = std::max(longest, n.length);
    }
    char a[16], b[16];
    pitchText(a, sizeof a, lo);
    pitchText(b, sizeof b, hi);
    ImGui::TextColored(colV(kPalDim), "range %s - %s   end %.2fs", a, b, end);
    ImGui::Separator();
    // A row on one line when the widest one fits beside a scroll bar; in a narrow
    // panel the length and velocity go on a second line (every row alike, so the
    // list scrolls evenly).
    char widest[96];
    std::snprintf(widest, sizeof widest, "C#-1   %8.3f   len %.3f   vel 1.00", double(lastStart), double(longest));
    const bool oneLine =
        ImGui::CalcTextSize(widest).x <= ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
    ImGui::BeginChild("NoteList");
    ImGuiListClipper clip;
    clip.Begin(int(order.size()));
    while (clip.Step())
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const MidiNote& n = *order[size_t(i)];
            char p[16];
            pitchText(p, sizeof p, n.pitch);
            if (oneLine) {
                ImGui::Text("%s   %8.3f   len %.3f   vel %.2f", p, n.start, n.length, n.velocity);
            } else {
                ImGui::Text("%-4s %8.3f", p, n.start);
                ImGui::TextColored(colV(kPalDim), "     len %.3f   vel %.2f", n.length, n.velocity);
            }
        }
    ImGui::EndChild();
}

// The first selected audio clip, 0 when none is selected.
int inspectedClip(const App& app) {
    for (int id : app.selectedClips)
        if (app.project.clipById(id)) return id;
    return 0;
}

void clipTab(App& app) {
    const int clipId = inspectedClip(app);
    const Clip* c = app.project.clipById(clipId);
    if (!c) {
        ImGui::TextColored(colV(kPalDim), "No audio clip selected.");
        ImGui::Spacing();
        ImGui::TextWrapped("Click a clip in the arrangement to set its gain and pitch here.");
        return;
    }
    ImGui::TextUnformatted(c->name.empty() ? "(unnamed clip)" : c->name.c_str());
    ImGui::SameLine();
    ImGui::TextColored(colV(kPalDim), "%.2f s%s", c->length, c->pitchLock ? "  pitch locked" : "");
    ImGui::Separator();
    drawClipControls(app, clipId, -FLT_MIN);
}

}  // namespace

void drawInstrumentsContent(App& app) {
    // A selection that names no MIDI track (deleted, or an audio lane) falls back to the first one.
    const Track* cur = app.project.trackById(app.selectedMidiTrack);
    if (!cur || cur->kind != kTrackMidi) cur = firstMidiTrack(app);

    ImGui::TextUnformatted("MIDI Track");
    ImGui::SameLine(95);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##midtrk", cur ? cur->name.c_str() : "(none)")) {
        const int curId = cur ? cur->id : 0;
        bool changed = false;
        if (ImGui::Selectable("[ + New MIDI Track ]")) {
            addMidiTrack(app, "Synth");
            changed = true;
        }
        for (size_t i = 0; !changed && i < app.project.tracks.size(); ++i) {
            const Track& t = app.project.tracks[i];
            if (t.kind != kTrackMidi) continue;
            ImGui::PushID(t.id);
            if (ImGui::Selectable(t.name.c_str(), t.id == curId)) {
                app.selectedMidiTrack = t.id;
                app.prSelection.clear();
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
        if (changed) return;  // the next frame shows the new choice
    }
    if (!cur) {
        ImGui::TextColored(colV(kPalAccent), "No MIDI track selected.");
        return;
    }
    const int trackId = cur->id;
    app.selectedMidiTrack = trackId;
    ImGui::Separator();

    builtInInstruments(app, *cur);
    soundFonts(app, trackId);

    ImGui::Separator();
    ImGui::TextUnformatted("Transpose");
    ImGui::SameLine(95);
    int trans = transposeShown(app, trackId);
    readoutSliderInt("##trans", &trans, -24, 24, "%d", -FLT_MIN);
    transposeFrame(app, trackId, ImGui::IsItemActive(), trans);

    ImGui::Separator();
    const Track* t = app.project.trackById(trackId);
    if (!t) return;
    if (isSynthPlugin(t->instrument)) {
        ImGui::TextColored(colV(kPalDim), "SYNTH SHAPE");
        // The knobs close up in a narrow column (their value texts still clear each other).
        const float gap = std::clamp((ImGui::GetContentRegionAvail().x - 10 - 4 * 44) / 3, 4.0f, 22.0f);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
        for (int k = 0; k < 4; ++k) {
            if (k) ImGui::SameLine(0, gap);
            knob(app, trackId, k);
        }
        ImGui::Spacing();
    } else {
        ImGui::TextColored(colV(kPalDim), "Synth knobs (cutoff/reso/attack/\nrelease) apply to built-in\ninstruments (Dazar, Class).");
    }
    t = app.project.trackById(trackId);
    if (!t) return;
    ImGui::Separator();
    ImGui::TextColored(colV(kPalDim), "notes: %zu", t->notes.size());
}

void drawInspectorPanel(App& app) {
    app.inspector.geo = InspectorGeometry();
    if (!app.dock.panelVisible[kPanelInspector]) return;
    ImGui::SetNextWindowSize(ImVec2(360, 560), ImGuiCond_FirstUseEver);
    preparePanel(app, kPanelInspector, ImGuiWindowFlags_NoCollapse);
    if (ImGui::Begin("TRACK INSPECTOR", &app.dock.panelVisible[kPanelInspector])) {
        if (ImGui::BeginTabBar("##inspector")) {
            if (ImGui::BeginTabItem("INSTRUMENT")) {
                drawInstrumentsContent(app);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("FX")) {
                drawFxContent(app);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("CLIP")) {
                clipTab(app);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("NOTES")) {
                notesTab(app);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
}

}  // namespace qd
