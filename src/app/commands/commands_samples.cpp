// Clips from pool samples, and the pool entries' own settings.
#include <algorithm>
#include <cstdio>

#include "app/app.h"

namespace qd {

int App::insertSampleAt(int sampleId, int trackId, double t) {
    const Sample* s = project.sampleById(sampleId);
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
    doChange("Insert clip from sample", [&] {
        // A clip no track lists would be invisible and unreachable.
        if (project.trackById(trackId)) id = project.addClip(std::move(c));
    });
    return id;
}

int App::importClipsAt(int sampleId, int trackIndex, float t, float length) {
    const Sample* s = project.sampleById(sampleId);
    if (!s) return 0;
    if (canvas.snapEnabled) t = grid.snap(t, canvas.zoom);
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
    doChange("Add clip", [&] {
        bool usable = trackIndex >= 0 && trackIndex < int(project.tracks.size()) &&
                      project.tracks[size_t(trackIndex)].kind != kTrackMidi;
        c.trackId = usable ? project.tracks[size_t(trackIndex)].id : project.addTrack(trackName);
        id = project.addClip(std::move(c));
    });
    setClipSelection(id);
    return 1;
}

void App::deleteSample(int sampleId) {
    if (!project.sampleById(sampleId)) return;
    std::vector<int> ids;
    for (const Clip& c : project.clips)
        if (c.sampleId == sampleId) ids.push_back(c.id);
    // Voices read the sample's data directly: silence them before it goes.
    engine.stopAll();
    startedClips.clear();
    startedNotes.clear();
    doChange("Delete sample", [&] {
        for (int id : ids) project.removeClip(id);
        std::erase_if(project.samples, [&](const Sample& s) { return s.id == sampleId; });
    });
    char buf[64];
    std::snprintf(buf, sizeof buf, "Sample deleted (removed %d clip(s))", int(ids.size()));
    toast(buf, 3.0f);
}

void App::renameSample(int sampleId, const std::string& name) {
    doChange("Rename sample", [&] {
        Sample* s = project.sampleById(sampleId);
        if (s && !name.empty()) s->name = name;
    });
}

void App::setSampleColor(int sampleId, uint32_t color) {
    doChange("Set sample color", [&] {
        if (Sample* s = project.sampleById(sampleId)) s->color = color;
    });
}

void App::setSampleFades(int sampleId, float in, float out) {
    doChange("Set sample default fades", [&] {
        if (Sample* s = project.sampleById(sampleId)) {
            s->fadeInDefault = std::max(0.0f, in);
            s->fadeOutDefault = std::max(0.0f, out);
        }
    });
}

}  // namespace qd
