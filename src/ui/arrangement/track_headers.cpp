// The track header column of the arrangement: per track its number, name,
// colour swatch, mute and solo, the in-place rename, reordering by drag and
// drop, the track menu and, for MIDI tracks, the instrument picker.
#include "ui/arrangement/track_headers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/commands/lane_commands.h"
#include "instruments/synth.h"
#include "ui/arrangement/canvas.h"
#include "view/canvas_geometry.h"
#include "ui/common/pan_control.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

namespace {

constexpr float kRowHeight = 44;
constexpr float kPanWidth = 48;
// The automation arrow: left of the track number, between the swatch and the pan control.
constexpr float kArrowX = 1, kArrowY = 13, kArrowSize = 12;

// The built-in instruments a MIDI track can play: plug-in id, name shown, name stored.
struct InstrumentChoice {
    const char* pluginId;
    const char* shown;
    const char* stored;
};
constexpr InstrumentChoice kInstrumentChoices[] = {
    {"local.dazar", "Dazar Pluck", "Dazar"},
    {"local.class", "Class Saw", "Class"},
    {"local.mellow", "Mellow Keys", "Mellow"},
    {"local.studio", "Studio Instruments", "Studio"},
};

void startRename(App& app, const Track& t) {
    std::snprintf(app.headers.renameBuf, sizeof app.headers.renameBuf, "%s", t.name.c_str());
    app.headers.renameTrackId = t.id;
}

// The rows ask for project changes through this; they run after the loop so that
// the track list is not changed under it.
using Deferred = std::function<void()>;

void trackMenu(App& app, const Track& t, int index, Deferred& later) {
    if (!beginPaddedPopup("TrackMenu")) return;
    const int id = t.id;
    if (ImGui::BeginMenu("Color")) {
        uint32_t c = 0;
        if (colorMenuItems(t.color, c))
            later = [&app, id, c] {
                app.doChange(c ? "Set track color" : "Clear track color", [&] {
                    if (Track* tr = app.project.trackById(id)) tr->color = c;
                });
            };
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Rename...")) startRename(app, t);
    if (ImGui::MenuItem("Add Track Above"))
        // One step: the new track is added and put in place together, so a single
        // undo removes it.
        later = [&app, index] {
            app.doChange("New track", [&] {
                const int newId = app.project.addTrack("Sampler");
                Track moved = std::move(app.project.tracks.back());
                app.project.tracks.pop_back();
                const size_t at = size_t(std::min(index, int(app.project.tracks.size())));
                app.project.tracks.insert(app.project.tracks.begin() + long(at), std::move(moved));
                (void)newId;
            });
        };
    if (ImGui::MenuItem("Delete Track"))
        later = [&app, id] { app.doChange("Delete track", [&] { app.project.removeTrack(id); }); };
    ImGui::EndPopup();
}

void instrumentPicker(App& app, const Track& t, Deferred& later, bool& hovered) {
    const int id = t.id;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 1));
    if (ImGui::BeginCombo("##trkinst", t.instrument.empty() ? "Dazar" : t.instrument.c_str())) {
        for (const InstrumentChoice& ch : kInstrumentChoices) {
            bool offered = false;
            for (const LocalPlugin& p : kInstrumentPlugins)
                if (p.kind == kPluginInstrument && std::strcmp(p.id, ch.pluginId) == 0) offered = true;
            if (!offered) continue;
            if (ImGui::Selectable(ch.shown, t.instrument == ch.stored)) {
                std::string name = ch.stored;
                later = [&app, id, name] { setTrackInstrument(app, id, name, 0); };
            }
        }
        for (const auto& sf : app.soundFonts) {
            char label[300];
            std::snprintf(label, sizeof label, "ST: %s", sf->name.c_str());
            ImGui::PushID(sf.get());
            if (ImGui::Selectable(label, t.instrument == sf->name)) {
                std::string name = sf->name;
                later = [&app, id, name] { setTrackInstrument(app, id, name, 0); };
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) {
        hovered = true;
        ImGui::SetTooltip("Instrument plug-in for this MIDI track");
    }
}

// One header; returns whether the pointer is over it (for the glow).
bool header(App& app, const ImVec2& origin, float x, float y, int index, Deferred& later) {
    const Track& t = app.project.tracks[size_t(index)];
    const float hw = app.canvas.headerWidth;
    const ImU32* pal = palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(origin.x + x, origin.y + y);
    const ImVec2 b(a.x + hw, a.y + kRowHeight);
    bool hovered = false;

    dl->AddRectFilled(a, b, pal[index % 2 == 0 ? kPalScrollTrack : kPalRuler]);
    dl->AddRect(a, b, pal[kPalLine]);
    if (app.headers.hoverId == t.id && app.headers.hoverT > 0.02f)
        dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, int(18 * app.headers.hoverT)));
    if (t.color) {
        dl->AddRectFilled(ImVec2(a.x + 3, a.y + 3), ImVec2(a.x + 13, a.y + 13), 0x5A000000);
        dl->AddRectFilled(ImVec2(a.x + 4, a.y + 4), ImVec2(a.x + 12, a.y + 12), t.color);
    }

    // The automation arrow, under the colour swatch: submitted before the name
    // row so that it takes the pointer where the two overlap.
    {
        const bool open = app.canvas.isExpanded(t.id);
        ImGui::SetCursorScreenPos(ImVec2(a.x + kArrowX, a.y + kArrowY));
        const int id = t.id;
        if (ImGui::InvisibleButton("##lanes", ImVec2(kArrowSize, kArrowSize))) later = [&app, id] { toggleTrackLanes(app, id); };
        const bool over = ImGui::IsItemHovered();
        if (over) {
            hovered = true;
            ImGui::SetTooltip(open ? "Hide the automation lanes" : "Show the automation lanes");
        }
        const ImU32 c = over || open || !t.lanes.empty() ? pal[kPalAccent] : pal[kPalDim];
        const float cx = a.x + kArrowX + kArrowSize * 0.5f, cy = a.y + kArrowY + kArrowSize * 0.5f;
        if (open) dl->AddTriangleFilled(ImVec2(cx - 4, cy - 2), ImVec2(cx + 4, cy - 2), ImVec2(cx, cy + 3), c);
        else dl->AddTriangleFilled(ImVec2(cx - 2, cy - 4), ImVec2(cx + 3, cy), ImVec2(cx - 2, cy + 4), c);
    }

    if (app.headers.renameTrackId == t.id) {
        ImGui::SetCursorScreenPos(ImVec2(a.x + 4, a.y + 2));
        ImGui::SetNextItemWidth(hw - 54);
        // The field takes the keyboard focus when the edit starts; until the focus
        // has arrived (a frame or two) its being inactive does not end the edit.
        if (app.headers.renameFocusId != t.id) {
            app.headers.renameFocusId = t.id;
            app.headers.renameFrames = 0;
            ImGui::SetKeyboardFocusHere();
        }
        ++app.headers.renameFrames;
        const bool enter = ImGui::InputText("##hdrname", app.headers.renameBuf, sizeof app.headers.renameBuf,
                                            ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
        if (enter) {
            const int id = t.id;
            std::string name = app.headers.renameBuf;
            later = [&app, id, name] { renameTrack(app, id, name); };
            app.headers.renameTrackId = 0;
        } else if (!ImGui::IsItemActive() && app.headers.renameFrames > 2) {
            app.headers.renameTrackId = 0;  // focus went elsewhere: the edit is dropped
        }
    } else {
        ImGui::SetCursorScreenPos(ImVec2(a.x + 4, a.y + 2));
        // The name row only: the pan control and the instrument picker sit below it.
        ImGui::Selectable("##hdr", false, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(hw - 62, 21));
        const bool nameHovered = ImGui::IsItemHovered();
        if (nameHovered) {
            hovered = true;
            if (ImGui::IsMouseDoubleClicked(0)) startRename(app, t);
        }
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
            const int id = t.id;
            ImGui::SetDragDropPayload("QDTRACK", &id, sizeof id);
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("QDTRACK")) {
                int dragged = 0;
                std::memcpy(&dragged, p->Data, sizeof dragged);
                later = [&app, dragged, index] { moveTrackTo(app, dragged, index); };
            }
            ImGui::EndDragDropTarget();
        }
        if (ImGui::IsItemClicked(1)) ImGui::OpenPopup("TrackMenu");

        dl->PushClipRect(a, b, true);
        char num[16];
        std::snprintf(num, sizeof num, "%02d", index + 1);
        ImFont* font = ImGui::GetFont();
        dl->AddText(font, 16, ImVec2(a.x + 14, a.y + 2), pal[kPalText], num);
        // Room for n characters of the 8 px font up to the M toggle: a name of up
        // to n is shown whole, a longer one as its first n - 2 and "..".
        const int n = int((hw - 88) / 8);
        const int limit = n < 3 ? std::max(1, n) : n - 2;
        if (int(t.name.size()) > std::max(n, 1)) {
            std::string shown = t.name.substr(0, size_t(limit)) + "..";
            dl->AddText(font, 16, ImVec2(a.x + 42, a.y + 2), pal[kPalText], shown.c_str());
            if (nameHovered) ImGui::SetTooltip("%s", t.name.c_str());
        } else {
            dl->AddText(font, 16, ImVec2(a.x + 42, a.y + 2), pal[kPalText], t.name.c_str());
        }
        dl->PopClipRect();
    }
    trackMenu(app, t, index, later);

    // Pan, bottom left; beside it the instrument (MIDI) or the record arm (audio).
    ImGui::SetCursorScreenPos(ImVec2(a.x + 6, a.y + 25));
    if (trackPanControl(app, app.headers.pan, t.id, t.pan, kPanWidth, 16)) hovered = true;
    if (t.kind == kTrackMidi && app.headers.renameTrackId != t.id) {
        ImGui::SetCursorScreenPos(ImVec2(a.x + 10 + kPanWidth, a.y + 25));
        ImGui::SetNextItemWidth(hw - 16 - kPanWidth);
        instrumentPicker(app, t, later, hovered);
    } else if (t.kind == kTrackAudio) {
        // Record arm, under mute and solo (clear of the name's area): this track
        // takes what the audio input records (one track at a time).
        ImGui::SetCursorScreenPos(ImVec2(a.x + hw - 46, a.y + 24));
        const bool armed = app.audioRec.armedTrack == t.id;
        const int armId = t.id;
        ImGui::PushID("arm");
        if (dimToggle(armed, "REC", "REC")) later = [&app, armId] { armAudioTrack(app, armId); };
        ImGui::PopID();
        if (ImGui::IsItemHovered()) {
            hovered = true;
            ImGui::SetTooltip(armed ? "Armed: records the audio input while the song plays with record on"
                                    : "Arm for recording from the audio input (Options > Audio)");
        }
    }

    // The toggles start 46 px from the right edge; a lit "[M]" or "[S]" is wider
    // than that leaves room for, so then the pair moves left to end 2 px inside
    // the header instead of running into the lane.
    const float padX = ImGui::GetStyle().FramePadding.x * 2;
    const float pairW = ImGui::CalcTextSize(t.mute ? "[M]" : "M").x + ImGui::CalcTextSize(t.solo ? "[S]" : "S").x +
                        2 * padX + 2;
    ImGui::SetCursorScreenPos(ImVec2(a.x + std::min(hw - 46, hw - 2 - pairW), a.y + 4));
    const int id = t.id;
    if (dimToggle(t.mute, "[M]", "M"))
        later = [&app, id] {
            app.doChange("Toggle mute", [&] {
                if (Track* tr = app.project.trackById(id)) tr->mute = !tr->mute;
            });
        };
    ImGui::SameLine(0, 2);
    if (dimToggle(t.solo, "[S]", "S"))
        later = [&app, id] {
            app.doChange("Toggle solo", [&] {
                if (Track* tr = app.project.trackById(id)) tr->solo = !tr->solo;
            });
        };
    if (ImGui::IsItemHovered()) hovered = true;
    return hovered;
}

}  // namespace

void drawTrackHeaders(App& app, const ImVec2& origin, float x, float top, float height) {
    Deferred later;
    int hoveredId = 0;
    if (app.headers.renameTrackId == 0) app.headers.renameFocusId = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, palette()[kPalLoop]);
    const CanvasView v = canvasView(app);
    for (size_t i = 0; i < app.project.tracks.size(); ++i) {
        const float y = top - kRulerHeight + v.laneTop(int(i));
        if (y > height + kLaneHeight || y + kRowHeight < top - kLaneHeight) continue;
        const int id = app.project.tracks[i].id;
        ImGui::PushID(id);
        if (header(app, origin, x, y, int(i), later)) hoveredId = id;
        ImGui::PopID();
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (later) later();

    if (app.project.tracks.empty()) app.headers.hoverId = 0;
    else if (hoveredId != app.headers.hoverId) {
        app.headers.hoverId = hoveredId;
        app.headers.hoverT = 0;
    }
    const float dt = ImGui::GetIO().DeltaTime;
    if (dt > 0) {
        const float target = hoveredId ? 1.0f : 0.0f;
        app.headers.hoverT += (1.0f - std::exp(-dt * std::log(2.0f) / 0.09f)) * (target - app.headers.hoverT);
    }
}

}  // namespace qd
