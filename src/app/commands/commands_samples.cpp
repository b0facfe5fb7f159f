// Clips from pool samples, and the pool entries' own settings.
#include <algorithm>
#include <cstdio>

#include "app/app.h"

namespace qd {

int insertSampleAt(App& app, int sampleId, int trackId, double t) {
    const Sample* s = app.project.sampleById(sampleId);
    if (!s || !(s->durationSec() > 0)) return -1;
    Clip c;
    c.sampleId = sampleId;
    c.trackId = trackId;
    c.start = float(std::max(0.0, t));
    c.length = float(s->durationSec());
    c.srcStart = 0;
    c.srcEnd = c.length;
    c.fadeIn = std::min(c.length, s->fadeInDefault);
    c.fadeOut = std::min(c.length, s->fadeOutDefault);
    c.name = s->name;
    int id = -1;
    app.doChange("Insert clip from sample", [&] {
        // A clip no track lists would be invisible and unreachable.
        if (app.project.trackById(trackId)) id = app.project.addClip(std::move(c));
    });
    return id;
}

int importClipsAt(App& app, int sampleId, int trackIndex, float t, float length) {
    const Sample* s = app.project.sampleById(sampleId);
    if (!s) return 0;
    if (app.canvas.snapEnabled) t = app.grid.snap(t, app.canvas.zoom);
    const float dur = float(s->durationSec());
    if (!(length > 0)) length = dur > 0 ? dur : 1.0f;
    Clip c;
    c.sampleId = sampleId;
    c.start = t;
    c.length = length;
    c.srcStart = 0;
    c.srcEnd = dur;
    c.rate = length > 0.0001f ? dur / length : 1.0f;
    c.fadeIn = std::min({dur, s->fadeInDefault, length});
    c.fadeOut = std::min({dur, s->fadeOutDefault, length});
    c.name = s->name;
    const std::string trackName = s->name;
    int id = 0;
    app.doChange("Add clip", [&] {
        bool usable = trackIndex >= 0 && trackIndex < int(app.project.tracks.size()) &&
                      app.project.tracks[size_t(trackIndex)].kind != kTrackMidi;
        c.trackId = usable ? app.project.tracks[size_t(trackIndex)].id : app.project.addTrack(trackName);
        id = app.project.addClip(std::move(c));
    });
    setClipSelection(app, id);
    return 1;
}

void deleteSample(App& app, int sampleId) {
    if (!app.project.sampleById(sampleId)) return;
    std::vector<int> ids;
    for (const Clip& c : app.project.clips)
        if (c.sampleId == sampleId) ids.push_back(c.id);
    // Its clips stop sounding now; the audio itself stays with the project
    // (removeSample) so that undo brings back the sample with its clips.
    app.engine.stopAll();
    app.startedClips.clear();
    app.startedNotes.clear();
    app.doChange("Delete sample", [&] {
        for (int id : ids) app.project.removeClip(id);
        app.project.removeSample(sampleId);
    });
    char buf[64];
    std::snprintf(buf, sizeof buf, "Sample deleted (removed %d clip(s))", int(ids.size()));
    app.toast(buf, 3.0f);
}

void renameSample(App& app, int sampleId, const std::string& name) {
    app.doChange("Rename sample", [&] {
        Sample* s = app.project.sampleById(sampleId);
        if (s && !name.empty()) s->name = name;
    });
}

void setSampleColor(App& app, int sampleId, uint32_t color) {
    app.doChange("Set sample color", [&] {
        if (Sample* s = app.project.sampleById(sampleId)) s->color = color;
    });
}

void setSampleFades(App& app, int sampleId, float in, float out) {
    app.doChange("Set sample default fades", [&] {
        if (Sample* s = app.project.sampleById(sampleId)) {
            s->fadeInDefault = std::max(0.0f, in);
            s->fadeOutDefault = std::max(0.0f, out);
        }
    });
}

}  // namespace qd
