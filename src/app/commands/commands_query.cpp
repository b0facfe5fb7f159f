// Lookups and selection helpers used by the arrangement commands and panels.
#include <algorithm>

#include "app/app.h"

namespace qd {

int sampleById(const App& app, int id) {
    for (size_t i = 0; i < app.project.samples.size(); ++i)
        if (app.project.samples[i].id == id) return int(i);
    return -1;
}

int trackIndexFromId(const App& app, int id) {
    for (size_t i = 0; i < app.project.tracks.size(); ++i)
        if (app.project.tracks[i].id == id) return int(i);
    return -1;
}

float trackEnd(const App& app, const Track& t) {
    float end = 0;
    for (const Clip& c : app.project.clips)
        if (c.trackId == t.id) end = std::max(end, c.start + c.length);
    return end;
}

int selectedTrackIndex(const App& app) {
    for (int id : app.selectedClips)
        if (const Clip* c = app.project.clipById(id)) {
            int ti = trackIndexFromId(app, c->trackId);
            if (ti >= 0) return ti;
        }
    if (app.canvas.hoverTrack >= 0 && app.canvas.hoverTrack < int(app.project.tracks.size())) return app.canvas.hoverTrack;
    return app.project.tracks.empty() ? -1 : 0;
}

void setClipSelection(App& app, int id) {
    app.selectedClips.clear();
    if (app.project.clipById(id)) app.selectedClips.insert(id);
}

}  // namespace qd
