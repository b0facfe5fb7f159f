// Per-clip settings, the loop region, track order and names.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "doc/song_edits.h"

namespace qd {

namespace {

// Runs `edit` on the clip inside one step; a missing clip records nothing.
template <class F>
void editClip(App& app, int clipId, const char* label, F&& edit) {
    if (!app.project.clipById(clipId)) return;
    app.doChange(label, [&] { edit(*app.project.clipById(clipId)); });
}

}  // namespace

void setClipPitch(App& app, int clipId, float semitones) {
    editClip(app, clipId, "Set pitch", [&](Clip& c) {
        c.rate = float(std::pow(2.0, double(semitones) / 12.0));
        c.pitchLock = true;
        if (c.rate > 0.0001f) c.length = (c.srcEnd - c.srcStart) * c.stretch / c.rate;
    });
}

void setPitchLock(App& app, int clipId, bool on) {
    editClip(app, clipId, on ? "Lock pitch" : "Unlock pitch", [&](Clip& c) {
        c.pitchLock = on;
        if (on) {
            if (c.rate > 0.0001f) c.length = (c.srcEnd - c.srcStart) * c.stretch / c.rate;
        } else {
            c.rate = c.length <= 0.0001f ? 1.0f : (c.srcEnd - c.srcStart) * c.stretch / c.length;
        }
    });
}

void setClipGain(App& app, int clipId, float gain) {
    editClip(app, clipId, "Set clip gain", [&](Clip& c) { c.gain = std::clamp(gain, 0.0f, 4.0f); });
}

void setClipReverse(App& app, int clipId, bool on) {
    editClip(app, clipId, on ? "Reverse clip" : "Unreverse clip", [&](Clip& c) { c.reversed = on; });
}

void setClipFadeCurve(App& app, int clipId, int curve) {
    editClip(app, clipId, "Set fade curve", [&](Clip& c) { c.fadeCurve = std::clamp(curve, 0, 2); });
}

void setClipColor(App& app, int clipId, uint32_t color) {
    const Clip* c = app.project.clipById(clipId);
    if (!c || c->color == color) return;
    editClip(app, clipId, color ? "Set clip color" : "Clear clip color", [&](Clip& cl) { cl.color = color; });
}

void setClipNote(App& app, int clipId, const std::string& text) {
    const Clip* c = app.project.clipById(clipId);
    if (!c || c->note == text) return;
    editClip(app, clipId, "Set clip note", [&](Clip& cl) { cl.note = text; });
}

void toggleLoop(App& app) {
    if (app.project.loopStart < 0 || app.project.loopStart >= app.project.loopEnd) {
        app.doChange("Enable loop", [&] {
            const float bpm = app.grid.bpm > 0 ? app.grid.bpm : 120.0f;
            app.project.loopStart = std::max(0.0f, app.playhead);
            app.project.loopEnd = app.project.loopStart + float(app.grid.beatsPerBar) * 60.0f / bpm;
            app.project.loopEnabled = true;
        });
        return;
    }
    app.doChange(app.project.loopEnabled ? "Disable loop" : "Enable loop",
             [&] { app.project.loopEnabled = !app.project.loopEnabled; });
}

void setLoopRegion(App& app, float a, float b) {
    bool clear;
    if (a < 0) {
        a = 0;
        clear = b <= 0.001f;
    } else {
        clear = b <= a + 0.001f;
    }
    if (clear) {
        app.doChange("Clear loop region", [&] {
            app.project.loopEnabled = false;
            app.project.loopStart = -1;
        });
        return;
    }
    app.doChange("Set loop region", [&] {
        app.project.loopStart = a;
        app.project.loopEnd = b;
        app.project.loopEnabled = true;
    });
}

void setTimeSignature(App& app, int num, int den) {
    if (!validTimeSignature(num, den) || (num == app.project.tsNum && den == app.project.tsDen)) return;
    app.doChange("Set time signature", [&] { changeTimeSignature(app.project, num, den); });
    app.grid.follow(app.project.bpm, app.project.tsNum, app.project.tsDen);
}

void moveTrackTo(App& app, int trackId, int index) {
    if (index < 0 || index >= int(app.project.tracks.size())) return;
    app.doChange("Reorder track", [&] {
        int from = trackIndexFromId(app, trackId);
        if (from < 0 || from == index) return;
        Track t = std::move(app.project.tracks[size_t(from)]);
        app.project.tracks.erase(app.project.tracks.begin() + from);
        int to = std::clamp(from < index ? index - 1 : index, 0, int(app.project.tracks.size()));
        app.project.tracks.insert(app.project.tracks.begin() + to, std::move(t));
    });
}

void renameTrack(App& app, int trackId, const std::string& name) {
    app.doChange("Rename track", [&] {
        Track* t = app.project.trackById(trackId);
        if (t && !name.empty()) t->name = name;
    });
}

}  // namespace qd
