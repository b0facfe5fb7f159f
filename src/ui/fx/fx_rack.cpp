// The "FX RACK" panel: per track, the effect chain (add, remove, reorder by grip
// drag or buttons, bypass), each effect's parameter sliders, volume and mute.
//
// Slider drags are heard at once: the working copy of the track's settings goes
// to the engine every frame of the drag, and one undo step "Set track FX" is
// recorded when the slider is released. Structural edits commit in the frame in
// which they happen.
#include "ui/fx/fx_rack.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <map>
#include <string>

#include "app/app.h"
#include "audio/fx/registry.h"
#include "ui/common/dock.h"
#include "instruments/synth.h"
#include "view/dock_layout.h"
#include "ui/common/widgets.h"
#include "ui/common/pan_control.h"
#include "doc/fx_chain.h"

namespace qd {

namespace {

std::string geometryKey(int trackId, int row, const char* name) {
    return std::to_string(trackId) + "/" + std::to_string(row) + "/" + name;
}

// Records the last item's rectangle.
void note(App& app, int trackId, int row, const char* name) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    app.fxRack.geometry[geometryKey(trackId, row, name)] = FxRackRect{a.x, a.y, b.x, b.y, true};
}

const LocalPlugin* effectRow(int id) {
    for (const LocalPlugin& p : localPlugins())
        if (p.kind == kPluginEffect && p.fx == id) return &p;
    return nullptr;
}

// Every track's settings to the engine, with `trackId`'s replaced by `fx`.
void sendToEngine(App& app, int trackId, const TrackFX* fx) {
    std::map<int, TrackFX> all;
    for (const Track& t : app.project.tracks) all[t.id] = (fx && t.id == trackId) ? *fx : t.fx;
    app.engine.setTrackFxs(all);
}

// Text in a 1 px box of the line colour, as one item.
void boxText(const char* text) {
    const ImVec2 s = ImGui::CalcTextSize(text);
    const ImVec2 pad(4, ImGui::GetStyle().FramePadding.y);
    const ImVec2 tl = ImGui::GetCursorScreenPos();
    const ImVec2 br(tl.x + s.x + pad.x * 2, tl.y + s.y + pad.y * 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(tl, br, palette()[kPalLine]);
    dl->AddText(ImVec2(tl.x + pad.x, tl.y + pad.y), palette()[kPalText], text);
    ImGui::Dummy(ImVec2(br.x - tl.x, br.y - tl.y));
}

// The grip of row i: an invisible button drawn as two columns of dots, the
// source of a "QDFX" drag carrying i.
void grip(int i, const char* name) {
    ImGui::PushID("##fxgrab");
    const float h = ImGui::GetFrameHeight();
    ImGui::InvisibleButton("grab", ImVec2(12, h));
    const ImVec2 tl = ImGui::GetItemRectMin();
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    const bool dragging = payload && payload->IsDataType("QDFX");
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (dragging && hovered) {
        dl->AddRectFilled(tl, ImGui::GetItemRectMax(), paletteAlpha(kPalAccent, 0x50));
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    }
    const ImU32 dot = hovered || ImGui::IsItemActive() ? palette()[kPalAccent] : palette()[kPalDim];
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r) {
            const ImVec2 a(tl.x + 3 + c * 4, tl.y + h * 0.5f - 5 + r * 4);
            dl->AddRectFilled(a, ImVec2(a.x + 2, a.y + 2), dot);
        }
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover)) {
        ImGui::SetDragDropPayload("QDFX", &i, sizeof i);
        ImGui::Text("fx %02d  %s", i + 1, name);
        ImGui::EndDragDropSource();
    }
    ImGui::PopID();
}

// The parameter sliders of effect `id` on the working copy; sets held while any
// is active and released when one was let go this frame.
void effectSliders(App& app, int trackId, int row, int id, TrackFX& w, bool& held, bool& released) {
    const FxUnit* unit = fxUnitById(id);
    if (!unit) return;
    for (const FxParam& p : unit->params) {
        ImGui::SetNextItemWidth(-FLT_MIN);
        float v = fxParamValue(w, p);
        if (ImGui::SliderFloat(p.id, &v, p.lo, p.hi, p.format)) w.set(p.key, v);
        note(app, trackId, row, p.id);
        held |= ImGui::IsItemActive();
        released |= ImGui::IsItemDeactivated();
    }
    if (unit->note) dimText("%s", unit->note);
}

// `text`, shortened with ".." at the end when it is wider than `width`.
std::string fitText(const char* text, float width) {
    std::string s = text;
    if (ImGui::CalcTextSize(s.c_str()).x <= width) return s;
    while (!s.empty() && ImGui::CalcTextSize((s + "..").c_str()).x > width) s.pop_back();
    return s + "..";
}

// The width of a small button with `label`.
float smallButtonWidth(const char* label) { return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2; }

void volumeRow(App& app, const Track& t) {
    const int id = t.id;
    ImGui::AlignTextToFramePadding();
    dimText("VOL");
    ImGui::SameLine();
    float v = app.fxRack.volDragTrack == id ? app.fxRack.volValue : t.gain;
    const bool changed = readoutSliderFloat("##vol", &v, 0.0f, 1.5f, "%.2f", -FLT_MIN);
    note(app, id, -1, "##vol");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Track volume (%.0f%%)", v * 100.0f);
    if (ImGui::IsItemActive()) {
        app.fxRack.volDragTrack = id;
        app.fxRack.volValue = v;
        if (changed) app.fxRack.volTouched = true;
        if (app.fxRack.volTouched) setTrackGainLive(app, id, v);
    } else if (ImGui::IsItemDeactivated() && app.fxRack.volDragTrack == id) {
        if (app.fxRack.volTouched) setTrackGain(app, id, app.fxRack.volValue);
        app.fxRack.volDragTrack = -1;
        app.fxRack.volTouched = false;
    } else if (changed) {
        setTrackGain(app, id, v);
    }
}

void panRow(App& app, const Track& t) {
    ImGui::AlignTextToFramePadding();
    dimText("PAN");
    ImGui::SameLine();
    trackPanControl(app, app.fxRack.pan, t.id, t.pan, std::max(40.0f, ImGui::GetContentRegionAvail().x));
    note(app, t.id, -1, "##pan");
}

void trackRack(App& app, int trackId) {
    const Track* t = app.project.trackById(trackId);
    char label[160];
    std::snprintf(label, sizeof label, "Track %02d | %s###fxtrack", trackId % 100, t->name.c_str());
    const bool open = ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen);
    note(app, trackId, -1, "header");
    if (!open) return;

    // Chain bypass and mute.
    ImGui::AlignTextToFramePadding();
    dimText("FX CHAIN");
    ImGui::SameLine();
    if (t->fx.bypass) {
        ImGui::PushStyleColor(ImGuiCol_Button, palette()[kPalLoop]);
        ImGui::PushStyleColor(ImGuiCol_Text, palette()[kPalAccent]);
    }
    const bool bypassPressed = ImGui::SmallButton(t->fx.bypass ? "[BYPASS]" : "bypass");
    note(app, trackId, -1, "bypass");
    if (t->fx.bypass) ImGui::PopStyleColor(2);
    if (bypassPressed) {
        app.doChange("Toggle FX bypass", [&] {
            TrackFX& fx = app.project.trackById(trackId)->fx;
            fx.bypass = !fx.bypass;
        });
        sendToEngine(app, trackId, nullptr);
        t = app.project.trackById(trackId);
    }
    ImGui::SameLine();
    const bool mutePressed = ImGui::SmallButton(t->mute ? "[ M ]" : "[ m ]");
    note(app, trackId, -1, "mute");
    if (mutePressed) {
        setTrackMute(app, trackId, !t->mute);
        t = app.project.trackById(trackId);
    }
    volumeRow(app, *t);
    panRow(app, *t);

    // Effect rows on the working copy, every value spelled out, so that a slider
    // dragged back to where it started changes nothing.
    const TrackFX stored = fxWithDefaults(t->fx);
    auto g = app.fxRack.gesture.find(trackId);
    TrackFX w = g != app.fxRack.gesture.end() ? g->second : stored;
    bool held = false, released = false, structural = false;
    int moveFrom = -1, moveTo = -1;
    const std::vector<int> chain = w.chain;
    for (int i = 0; i < int(chain.size()); ++i) {
        const int id = chain[size_t(i)];
        const LocalPlugin* p = effectRow(id);
        if (!p) continue;
        ImGui::PushID(id);
        ImGui::BeginGroup();
        grip(i, p->name);
        note(app, trackId, i, "grab");
        ImGui::SameLine();
        char num[16];
        std::snprintf(num, sizeof num, "%d", i + 1);
        boxText(num);
        ImGui::SameLine();
        boxText(p->tag);
        ImGui::SameLine();
        const bool on = std::find(w.chain.begin(), w.chain.end(), id) != w.chain.end();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float buttons = smallButtonWidth("^") + smallButtonWidth("v") + smallButtonWidth("OFF") +
                              smallButtonWidth("X") + spacing * 3;
        const float buttonsX = ImGui::GetWindowContentRegionMax().x - buttons;
        ImGui::AlignTextToFramePadding();
        dimText("%s", fitText(p->name, buttonsX - spacing - ImGui::GetCursorPosX()).c_str());
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), buttonsX));
        if (ImGui::SmallButton("^")) structural |= fxMoveUp(w.chain, i);
        note(app, trackId, i, "^");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move effect up the chain");
        ImGui::SameLine();
        if (ImGui::SmallButton("v")) structural |= fxMoveDown(w.chain, i);
        note(app, trackId, i, "v");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move effect down the chain");
        ImGui::SameLine();
        if (ImGui::SmallButton(on ? "ON" : "OFF")) {
            w.enable(id, !on);
            structural = true;
        }
        note(app, trackId, i, "ON");
        ImGui::SameLine();
        if (ImGui::SmallButton("X")) {
            w.enable(id, false);
            structural = true;
        }
        note(app, trackId, i, "X");
        if (on) effectSliders(app, trackId, i, id, w, held, released);
        ImGui::EndGroup();
        note(app, trackId, i, "row");
        if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* pl = ImGui::AcceptDragDropPayload("QDFX")) {
                int from = *static_cast<const int*>(pl->Data);
                if (from != i) moveFrom = from, moveTo = i;
            }
            ImGui::EndDragDropTarget();
        }
        ImGui::PopID();
    }
    if (moveFrom >= 0 && fxMoveTo(w.chain, moveFrom, moveTo)) structural = true;

    // The add control.
    bool all = true;
    for (const LocalPlugin& p : localPlugins())
        if (p.kind == kPluginEffect && std::find(w.chain.begin(), w.chain.end(), p.fx) == w.chain.end()) all = false;
    if (all) {
        dimText("rack empty");
    } else {
        ImGui::SetNextItemWidth(-(ImGui::CalcTextSize("+ Add FX").x + ImGui::GetStyle().ItemInnerSpacing.x));
        const bool addOpen = ImGui::BeginCombo("+ Add FX", "...");
        note(app, trackId, -1, "add");
        if (addOpen) {
            for (const LocalPlugin& p : localPlugins()) {
                if (p.kind != kPluginEffect || std::find(w.chain.begin(), w.chain.end(), p.fx) != w.chain.end()) continue;
                if (ImGui::Selectable(p.name)) {
                    w.chain.push_back(p.fx);
                    structural = true;
                }
            }
            ImGui::EndCombo();
        }
    }

    // Commit: live while a slider is held, one step when it is let go or the chain changed.
    if (held && !released && !structural) {
        app.fxRack.gesture[trackId] = w;
        if (!(w == stored)) sendToEngine(app, trackId, &w);
    } else if (released || structural) {
        const bool hadGesture = app.fxRack.gesture.erase(trackId) > 0;
        if (!(w == stored)) {
            app.doChange("Set track FX", [&] { app.project.trackById(trackId)->fx = w; });
        } else if (hadGesture) {
            // Back where it started: the engine still holds the last dragged value.
            sendToEngine(app, trackId, nullptr);
        }
    }
    ImGui::Spacing();
}

}  // namespace

void drawFxPanel(App& app) {
    if (!app.dock.panelVisible[kPanelFx]) return;
    preparePanel(app, kPanelFx, ImGuiWindowFlags_NoCollapse);
    ImGui::SetNextWindowSize(ImVec2(340, 500), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(kPanelNames[kPanelFx], &app.dock.panelVisible[kPanelFx])) drawFxContent(app);
    ImGui::End();
}

void drawFxContent(App& app) {
    Project& p = app.project;
    if (p.tracks.empty()) {
        dimText("No tracks.");
        return;
    }
    app.fxRack.geometry.clear();
    if (app.fxRack.scopeTrack != -1 && !p.trackById(app.fxRack.scopeTrack)) app.fxRack.scopeTrack = -1;
    ImGui::PushStyleColor(ImGuiCol_Text, palette()[kPalDim]);
    ImGui::TextWrapped("Signal flows top to bottom \xC2\xB7 drag the grip or use ^ / v to reorder");
    ImGui::PopStyleColor();
    ImGui::Separator();
    const Track* scoped = p.trackById(app.fxRack.scopeTrack);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##fxscope", scoped ? scoped->name.c_str() : "ALL TRACKS")) {
        if (ImGui::Selectable("ALL TRACKS", !scoped)) app.fxRack.scopeTrack = -1;
        for (const Track& t : p.tracks) {
            char item[160];
            std::snprintf(item, sizeof item, "%02d  %s##%d", t.id % 100, t.name.c_str(), t.id);
            if (ImGui::Selectable(item, scoped && scoped->id == t.id)) app.fxRack.scopeTrack = t.id;
        }
        ImGui::EndCombo();
    }
    ImGui::Separator();
    if (ImGui::BeginChild("FxList")) {
        std::vector<int> ids;
        for (const Track& t : p.tracks)
            if (app.fxRack.scopeTrack == -1 || t.id == app.fxRack.scopeTrack) ids.push_back(t.id);
        for (int id : ids) {
            if (!p.trackById(id)) continue;
            ImGui::PushID(id);
            trackRack(app, id);
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

FxRackRect fxRackRect(const App& app, int trackId, const char* name, int row) {
    auto it = app.fxRack.geometry.find(geometryKey(trackId, row, name));
    return it == app.fxRack.geometry.end() ? FxRackRect{} : it->second;
}

}  // namespace qd
