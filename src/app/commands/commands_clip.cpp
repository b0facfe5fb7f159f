// Per-clip settings, the loop region, track order and names.
#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace qd {

namespace {

// Runs `edit` on the clip inside one step; a missing clip records nothing.
template <class F>
void editClip(App& app, int clipId, const char* label, F&& edit) {
    if (!app.project.clipById(clipId)) return;
    app.doChange(label, [&] { edit(*app.project.clipById(clipId)); });
}

}  // namespace

void App::setClipPitch(int clipId, float semitones) {
    editClip(*this, clipId, "Set pitch", [&](Clip& c) {
        c.rate = float(std::pow(2.0, double(semitones) / 12.0));
        c.pitchLock = true;
        if (c.rate > 0.0001f) c.length = (c.srcEnd - c.srcStart) / c.rate;
    });
}

void App::setPitchLock(int clipId, bool on) {
    editClip(*this, clipId, on ? "Lock pitch" : "Unlock pitch", [&](Clip& c) {
        c.pitchLock = on;
        if (on) {
            if (c.rate > 0.0001f) c.length = (c.srcEnd - c.srcStart) / c.rate;
        } else {
            c.rate = c.length <= 0.0001f ? 1.0f : (c.srcEnd - c.srcStart) / c.length;
        }
    });
}

void App::setClipGain(int clipId, float gain) {
    editClip(*this, clipId, "Set clip gain", [&](Clip& c) { c.gain = std::clamp(gain, 0.0f, 4.0f); });
}

void App::setClipReverse(int clipId, bool on) {
    editClip(*this, clipId, on ? "Reverse clip" : "Unreverse clip", [&](Clip& c) { c.reversed = on; });
}

void App::setClipFadeCurve(int clipId, int curve) {
    editClip(*this, clipId, "Set fade curve", [&](Clip& c) { c.fadeCurve = std::clamp(curve, 0, 2); });
}

void App::setClipColor(int clipId, uint32_t color) {
    const Clip* c = project.clipById(clipId);
    if (!c || c->color == color) return;
    editClip(*this, clipId, color ? "Set clip color" : "Clear clip color", [&](Clip& cl) { cl.color = color; });
}

void App::setClipNote(int clipId, const std::string& text) {
    const Clip* c = project.clipById(clipId);
    if (!c || c->note == text) return;
    editClip(*this, clipId, "Set clip note", [&](Clip& cl) { cl.note = text; });
}

void App::toggleLoop() {
    if (project.loopStart < 0 || project.loopStart >= project.loopEnd) {
        doChange("Enable loop", [&] {
            const float bpm = grid.bpm > 0 ? grid.bpm : 120.0f;
            project.loopStart = std::max(0.0f, playhead);
            project.loopEnd = project.loopStart + float(grid.beatsPerBar) * 60.0f / bpm;
            project.loopEnabled = true;
        });
        return;
    }
    doChange(project.loopEnabled ? "Disable loop" : "Enable loop",
             [&] { project.loopEnabled = !project.loopEnabled; });
}

void App::setLoopRegion(float a, float b) {
    bool clear;
    if (a < 0) {
        a = 0;
        clear = b <= 0.001f;
    } else {
        clear = b <= a + 0.001f;
    }
    if (clear) {
        doChange("Clear loop region", [&] {
            project.loopEnabled = false;
            project.loopStart = -1;
        });
        return;
    }
    doChange("Set loop region", [&] {
        project.loopStart = a;
        project.loopEnd = b;
        project.loopEnabled = true;
    });
}

void App::moveTrackTo(int trackId, int index) {
    if (index < 0 || index >= int(project.tracks.size())) return;
    doChange("Reorder track", [&] {
        int from = trackIndexFromId(trackId);
        if (from < 0 || from == index) return;
        Track t = std::move(project.tracks[size_t(from)]);
        project.tracks.erase(project.tracks.begin() + from);
        int to = std::clamp(from < index ? index - 1 : index, 0, int(project.tracks.size()));
        project.tracks.insert(project.tracks.begin() + to, std::move(t));
    });
}

void App::renameTrack(int trackId, const std::string& name) {
    doChange("Rename track", [&] {
        Track* t = project.trackById(trackId);
        if (t && !name.empty()) t->name = name;
    });
}

}  // namespace qd
