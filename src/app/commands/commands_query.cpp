// Lookups and selection helpers used by the arrangement commands and panels.
#include <algorithm>

#include "app/app.h"

namespace qd {

int App::sampleById(int id) const {
    for (size_t i = 0; i < project.samples.size(); ++i)
        if (project.samples[i].id == id) return int(i);
    return -1;
}

int App::trackIndexFromId(int id) const {
    for (size_t i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i].id == id) return int(i);
    return -1;
}

float App::trackEnd(const Track& t) const {
    float end = 0;
    for (const Clip& c : project.clips)
        if (c.trackId == t.id) end = std::max(end, c.start + c.length);
    return end;
}

int App::selectedTrackIndex() const {
    for (int id : selectedClips)
        if (const Clip* c = project.clipById(id)) {
            int ti = trackIndexFromId(c->trackId);
            if (ti >= 0) return ti;
        }
    if (canvas.hoverTrack >= 0 && canvas.hoverTrack < int(project.tracks.size())) return canvas.hoverTrack;
    return project.tracks.empty() ? -1 : 0;
}

void App::setClipSelection(int id) {
    selectedClips.clear();
    if (project.clipById(id)) selectedClips.insert(id);
}

}  // namespace qd
