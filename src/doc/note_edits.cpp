#include "doc/note_edits.h"

#include <algorithm>
#include <cmath>

#include "doc/midi_edits.h"

namespace qd {

float quantizeTime(float t, float unit, float strength) {
    if (!(unit > 0)) return t;
    const float target = std::round(t / unit) * unit;
    return t + (target - t) * std::clamp(strength, 0.0f, 1.0f);
}

void quantizeNote(MidiNote& n, float unit, float strength, bool ends) {
    const float end = n.start + n.length;
    const float start = std::max(0.0f, quantizeTime(n.start, unit, strength));
    if (ends && unit > 0) {
        const float targetStart = std::max(0.0f, std::round(n.start / unit) * unit);
        float targetEnd = std::round(end / unit) * unit;
        if (targetEnd <= targetStart) targetEnd = targetStart + unit;
        const float e = end + (targetEnd - end) * std::clamp(strength, 0.0f, 1.0f);
        n.length = std::max(e - start, kMinNoteLength);
    }
    n.start = start;
}

int transposeWithinRange(const std::vector<int>& pitches, int delta) {
    if (pitches.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    return std::clamp(delta, -*lo, 127 - *hi);
}

std::set<int> notesInBand(const Track& t, float t0, float t1, int p0, int p1) {
    if (t1 < t0) std::swap(t0, t1);
    if (p1 < p0) std::swap(p0, p1);
    std::set<int> ids;
    for (const MidiNote& n : t.notes)
        if (n.pitch >= p0 && n.pitch <= p1 && n.start <= t1 && n.start + n.length >= t0) ids.insert(n.id);
    return ids;
}

std::vector<std::pair<int, float>> draggedVelocities(const std::vector<std::pair<int, float>>& atPress, float delta) {
    std::vector<std::pair<int, float>> out;
    out.reserve(atPress.size());
    for (const auto& [id, v] : atPress) out.emplace_back(id, clampVelocity(v + delta));
    return out;
}

int topPitchForNotes(const Track& t, int rows, int fallback) {
    if (t.notes.empty()) return fallback;
    int lo = 127, hi = 0;
    for (const MidiNote& n : t.notes) {
        lo = std::min(lo, n.pitch);
        hi = std::max(hi, n.pitch);
    }
    rows = std::max(rows, 1);
    const int span = hi - lo + 1;
    const int top = span + 2 > rows ? hi + 1 : hi + (rows - span) / 2;
    return std::clamp(top, 0, 127);
}

}  // namespace qd
