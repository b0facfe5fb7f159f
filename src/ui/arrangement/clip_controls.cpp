#include "ui/arrangement/clip_controls.h"

#include <imgui.h>

#include "app/app.h"
#include "doc/clip_tuning.h"
#include "ui/common/widgets.h"

namespace qd {

namespace {

float storedValue(const Clip& c, int which) {
    switch (which) {
    case kClipGainDb: return gainToDb(c.gain);
    case kClipSemitones: return float(pitchParts(clipSemitones(c)).semitones);
    default: return float(pitchParts(clipSemitones(c)).cents);
    }
}

// The edit a released control stands for; nothing when it would not change the clip.
void commit(App& app, int clipId, int which, float value) {
    const Clip* c = app.project.clipById(clipId);
    if (!c) return;
    if (which == kClipGainDb) {
        setClipGain(app, clipId, dbToGain(value));
        return;
    }
    PitchParts p = pitchParts(clipSemitones(*c));
    if (which == kClipSemitones) p.semitones = int(value);
    else p.cents = int(value);
    setClipPitch(app, clipId, pitchSemitones(p));
}

}  // namespace

float clipControlShown(const App& app, int clipId, int which) {
    const ClipControlsState& g = app.clipControls;
    if (g.clipId == clipId && g.control == which) return g.current;
    const Clip* c = app.project.clipById(clipId);
    return c ? storedValue(*c, which) : 0.0f;
}

void clipControlFrame(App& app, int clipId, int which, bool held, float value) {
    ClipControlsState& g = app.clipControls;
    const bool mine = g.clipId == clipId && g.control == which;
    if (held) {
        if (!mine) {
            const Clip* c = app.project.clipById(clipId);
            if (!c) return;
            g.clipId = clipId;
            g.control = which;
            g.before = storedValue(*c, which);
        }
        g.current = value;
        return;
    }
    if (!mine) return;
    const float before = g.before, current = g.current;
    g.clipId = 0;
    g.control = -1;
    if (current != before) commit(app, clipId, which, current);
}

void drawClipControls(App& app, int clipId, float width) {
    struct Row {
        const char* label;
        const char* id;
        float lo, hi;
        const char* format;
    };
    static const Row kRows[kClipControlCount] = {
        {"Gain", "##clipgain", kClipGainMinDb, kClipGainMaxDb, "%.1f dB"},
        {"Pitch", "##clipsemis", -24, 24, "%+d st"},
        {"Cents", "##clipcents", -50, 50, "%+d ct"},
    };
    ImGui::PushID(clipId);
    for (int i = 0; i < kClipControlCount; ++i) {
        const Row& r = kRows[i];
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(r.label);
        ImGui::SameLine(60);
        float v = clipControlShown(app, clipId, i);
        if (i == kClipGainDb) {
            readoutSliderFloat(r.id, &v, r.lo, r.hi, r.format, width);
        } else {
            int n = int(v);
            readoutSliderInt(r.id, &n, int(r.lo), int(r.hi), r.format, width);
            v = float(n);
        }
        app.clipControls.sliderX[i] = ImGui::GetItemRectMin().x;
        app.clipControls.sliderY[i] = ImGui::GetItemRectMin().y;
        app.clipControls.sliderW[i] = ImGui::GetItemRectSize().x;
        clipControlFrame(app, clipId, i, ImGui::IsItemActive(), v);
    }
    ImGui::PopID();
}

}  // namespace qd
