// The arrangement's context menu and the clip note dialog.
#include "app/commands/pattern_commands.h"
#include "ui/arrangement/canvas_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "doc/clip_stretch.h"
#include "doc/clip_tuning.h"
#include "ui/arrangement/clip_controls.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

const char* const kCurveNames[3] = {"Linear", "Cosine", "S-Curve"};

namespace {

// Items that act on the right-clicked audio clip. Its fields are read once, up
// front: a command may change the clip list, and each command looks the clip up
// again by its id.
void clipItems(App& app, int clipId, float t0) {
    const Clip* c = app.project.clipById(clipId);
    const bool locked = c->pitchLock;
    const bool reversed = c->reversed;
    const int curve = c->fadeCurve;
    const uint32_t color = c->color;
    const float semitones = clipSemitones(*c);
    const float stretch = c->stretch;
    const bool follows = c->followTempo;
    const int bars = nearestBars(app.project, *c);
    const Sample* smp = app.project.sampleById(c->sampleId);
    const float sampleBpm = smp ? smp->bpm : 0.0f;

    if (ImGui::MenuItem("Cut")) {
        setClipSelection(app, clipId);
        copySelection(app);
        deleteSelection(app);
    }
    if (ImGui::MenuItem("Copy")) {
        setClipSelection(app, clipId);
        copySelection(app);
    }
    if (ImGui::MenuItem("Duplicate Clip")) {
        setClipSelection(app, clipId);
        duplicateSelection(app);
    }
    if (ImGui::MenuItem("Delete")) {
        setClipSelection(app, clipId);
        deleteSelection(app);
    }
    if (ImGui::MenuItem("Split at Cursor")) splitAt(app, t0, clipId);
    ImGui::Separator();

    if (ImGui::MenuItem(locked ? "Unlock Pitch (follow size)" : "Lock Pitch (natural)", nullptr, locked))
        setPitchLock(app, clipId, !locked);
    // Half the frequency: an octave below the pitch the clip plays at now.
    if (ImGui::MenuItem("Halve Pitch", nullptr, false, !locked) && !locked)
        setClipPitch(app, clipId, semitones - 12.0f);
    drawClipControls(app, clipId, 140);
    ImGui::Separator();

    // Time-stretch: the length changes, the pitch stays.
    char label[48];
    std::snprintf(label, sizeof label, "Fit to %d Bar%s", bars, bars == 1 ? "" : "s");
    if (ImGui::MenuItem(label)) fitClip(app, clipId, bars);
    if (ImGui::MenuItem("Stretch 2\xC3\x97")) stretchClip(app, clipId, stretch * 2.0f);
    if (ImGui::MenuItem("Stretch \xC2\xBD\xC3\x97")) stretchClip(app, clipId, stretch * 0.5f);
    if (ImGui::MenuItem("Reset Stretch", nullptr, false, stretch != 1.0f)) stretchClip(app, clipId, 1.0f);
    std::snprintf(label, sizeof label, sampleBpm > 0 ? "Follow Song Tempo (%.0f bpm loop)" : "Follow Song Tempo",
                  double(sampleBpm));
    if (ImGui::MenuItem(label, nullptr, follows)) setClipFollowTempo(app, clipId, !follows);
    ImGui::Separator();

    if (ImGui::MenuItem(reversed ? "Play Forward" : "Reverse Sample", nullptr, reversed))
        setClipReverse(app, clipId, !reversed);
    if (ImGui::BeginMenu("Fade Curve")) {
        for (int i = 0; i < 3; ++i)
            if (ImGui::MenuItem(kCurveNames[i], nullptr, curve == i)) setClipFadeCurve(app, clipId, i);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Clip Color")) {
        uint32_t picked = 0;
        if (colorMenuItems(color, picked)) setClipColor(app, clipId, picked);
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Clip Note...")) {
        if (const Clip* cl = app.project.clipById(clipId)) {
            std::snprintf(app.canvas.noteEditBuf, sizeof app.canvas.noteEditBuf, "%s", cl->note.c_str());
            app.canvas.noteEditClipId = clipId;
        }
    }
    ImGui::Separator();
}

// Items that act on the right-clicked pattern instance: the pattern it plays.
void patternInstanceItems(App& app, int instanceId) {
    const MidiPatternClip* m = app.project.midiClipById(instanceId);
    const Track* t = m ? app.project.trackById(m->trackId) : nullptr;
    if (!t || t->kind != kTrackMidi) return;
    const int playing = m->pattern;
    if (ImGui::BeginMenu("Pattern")) {
        const std::vector<Pattern> list = t->patterns;  // a command may change the track
        for (const Pattern& pt : list) {
            // "###" keeps two patterns of one name apart: the id is "pattern <id>".
            const std::string label = pt.name + "###pattern " + std::to_string(pt.id);
            if (ImGui::MenuItem(label.c_str(), nullptr, pt.id == playing)) setInstancePattern(app, instanceId, pt.id);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("New Pattern Here")) newPatternHere(app, instanceId, false);
    if (ImGui::MenuItem("New Pattern Here (Copy)")) newPatternHere(app, instanceId, true);
    ImGui::Separator();
}

void trackItems(App& app, float t0, int lane) {
    const bool laneValid = lane >= 0 && lane < int(app.project.tracks.size());
    const bool canPaste = !app.clipClipboard.empty() || !app.patternClipboard.empty() || app.sampleClipboard != 0;
    if (ImGui::MenuItem("Paste at Cursor", nullptr, false, canPaste) && canPaste) pasteAt(app, t0, lane, true);
    if (laneValid) {
        const Track& tr = app.project.tracks[size_t(lane)];
        const int trackId = tr.id;
        if (ImGui::MenuItem("Rename Track...")) {
            std::snprintf(app.headers.renameBuf, sizeof app.headers.renameBuf, "%s", tr.name.c_str());
            app.headers.renameTrackId = trackId;
        }
        if (ImGui::BeginMenu("Track Color")) {
            uint32_t picked = 0;
            if (colorMenuItems(app.project.tracks[size_t(lane)].color, picked))
                app.doChange(picked ? "Set track color" : "Clear track color", [&] {
                    if (Track* t = app.project.trackById(trackId)) t->color = picked;
                });
            ImGui::EndMenu();
        }
    }
    if (ImGui::MenuItem("New Track")) app.doChange("New track", [&] { app.project.addTrack("Sampler"); });
    if (ImGui::MenuItem("New MIDI Track")) addMidiTrack(app, "Synth");
    if (ImGui::MenuItem("Delete Track", nullptr, false, laneValid) && laneValid) {
        const int trackId = app.project.tracks[size_t(lane)].id;
        app.doChange("Delete track", [&] { app.project.removeTrack(trackId); });
    }
}

}  // namespace

void drawCanvasContextMenu(App& app) {
    if (!app.canvas.ctxOpen || !beginPaddedPopup("CanvasContext")) return;
    const float t0 = app.canvas.ctxTime;
    const int lane = app.canvas.ctxTrack;
    if (app.canvas.ctxClipId != 0 && app.project.clipById(app.canvas.ctxClipId)) clipItems(app, app.canvas.ctxClipId, t0);
    else if (app.canvas.ctxPatternClip != 0) patternInstanceItems(app, app.canvas.ctxPatternClip);
    trackItems(app, t0, lane);
    ImGui::EndPopup();
}

void drawClipNoteModal(App& app) {
    if (app.canvas.noteEditClipId == 0) return;
    const Clip* c = app.project.clipById(app.canvas.noteEditClipId);
    if (!c) {
        app.canvas.noteEditClipId = 0;
        return;
    }
    const int clipId = app.canvas.noteEditClipId;
    if (!ImGui::IsPopupOpen("Clip Note")) ImGui::OpenPopup("Clip Note");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(360, 0));  // 0: the height fits the contents
    if (!ImGui::BeginPopupModal("Clip Note", nullptr, ImGuiWindowFlags_NoResize)) {
        app.canvas.noteEditClipId = 0;  // closed from outside (another modal took over)
        return;
    }
    ImGui::TextWrapped("Note for clip \"%s\":", c->name.empty() ? "(unnamed)" : c->name.c_str());
    ImGui::SetNextItemWidth(-1);
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##clipnote", app.canvas.noteEditBuf, sizeof app.canvas.noteEditBuf,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    bool close = false;
    if (ImGui::Button("OK") || enter) {
        setClipNote(app, clipId, std::string(app.canvas.noteEditBuf));
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        setClipNote(app, clipId, std::string());
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    if (close) {
        app.canvas.noteEditClipId = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace qd
