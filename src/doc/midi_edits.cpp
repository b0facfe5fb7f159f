#include "doc/midi_edits.h"

#include <algorithm>

namespace qd {

Track* midiTrack(Project& p, int trackId) {
    Track* t = p.trackById(trackId);
    return t && t->kind == kTrackMidi ? t : nullptr;
}

const Track* midiTrack(const Project& p, int trackId) {
    const Track* t = p.trackById(trackId);
    return t && t->kind == kTrackMidi ? t : nullptr;
}

const MidiPatternClip* firstInstance(const Project& p, int trackId) {
    for (const MidiPatternClip& c : p.midiClips)
        if (c.trackId == trackId) return &c;
    return nullptr;
}

float anchorStart(const Project& p, int trackId, int current, bool* found) {
    const MidiPatternClip* sel = p.midiClipById(current);
    if (sel && sel->trackId == trackId) {
        *found = true;
        return sel->start;
    }
    if (const MidiPatternClip* m = firstInstance(p, trackId)) {
        *found = true;
        return m->start;
    }
    *found = false;
    return 0;
}

float clampVelocity(float v) { return v < 0.05f ? 0.05f : std::min(v, 1.0f); }

float defaultInstanceLength(const Track& t, const TimeGrid& grid) {
    const float bpm = grid.bpm > 0 ? grid.bpm : 120.0f;
    float len = 4.0f * float(grid.beatsPerBar) * 60.0f / bpm;
    for (const MidiNote& n : t.notes) len = std::max(len, n.start + n.length);
    for (const AutomationLane& lane : t.automation)
        for (const AutomationPoint& p : lane.points) len = std::max(len, p.t);
    return len;
}

}  // namespace qd
