// Lookups and selection helpers used by the arrangement commands and panels.
#include <algorithm>
#include <utility>

#include "app/app.h"
#include "ui/arrangement/commands_internal.h"

namespace qd {

std::unordered_map<int, size_t> clipIndexMap(const Project& p) {
    std::unordered_map<int, size_t> m;
    m.reserve(p.clips.size() * 2);
    for (size_t i = 0; i < p.clips.size(); ++i) m.emplace(p.clips[i].id, i);
    return m;
}

double firstFreeAnchor(const Project& p, int trackId, double t, double g, double h) {
    std::vector<std::pair<double, double>> spans;
    for (const Clip& c : p.clips)
        if (c.trackId == trackId) spans.emplace_back(double(c.start), double(c.start) + double(c.length));
    // Visiting the clips by start gives the same anchor as rescanning after every
    // move: a clip passed without overlap already ends at or before T + g.
    std::sort(spans.begin(), spans.end());
    double T = t;
    for (const auto& [s, e] : spans)
        if (!(e <= T + g) && !(s >= T + h)) T = e - g;
    return T;
}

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
