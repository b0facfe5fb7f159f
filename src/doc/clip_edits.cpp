#include "doc/clip_edits.h"

#include <algorithm>
#include <utility>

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

double sourcePoint(const Clip& c, double offset) {
    double p = c.reversed ? double(c.srcEnd) - offset : double(c.srcStart) + offset;
    return std::clamp(p, double(c.srcStart), double(c.srcEnd));
}

double sectionSpeed(const Clip& c) {
    if (c.pitchLock) return double(c.rate) / double(c.stretch);
    return (double(c.srcEnd) - double(c.srcStart)) / double(c.length);
}

int cutClipAt(Project& p, size_t ci, double t) {
    Clip left = p.clips[ci];
    const double s = left.start, len = left.length;
    const double L = t - s, R = s + len - t;
    const double cut = sourcePoint(left, L * sectionSpeed(left));

    Clip right = left;
    right.id = 0;
    right.start = float(t);
    right.length = float(R);
    right.fadeIn = 0;
    right.fadeOut = std::min(left.fadeOut, float(R));
    if (left.reversed) right.srcEnd = float(cut);
    else right.srcStart = float(cut);
    if (!left.pitchLock) right.rate = R > 0.0001 ? float((double(right.srcEnd) - right.srcStart) * left.stretch / R) : 1.0f;

    left.length = float(L);
    left.fadeOut = 0;
    left.fadeIn = left.fadeIn > 0 ? std::min(left.fadeIn, float(L)) : 0.0f;
    if (left.reversed) left.srcStart = float(cut);
    else left.srcEnd = float(cut);
    if (!left.pitchLock) left.rate = float((double(left.srcEnd) - left.srcStart) * left.stretch / L);

    p.clips[ci] = std::move(left);
    return p.addClip(std::move(right));
}

int splitClip(Project& p, int clipId, double t) {
    for (size_t i = 0; i < p.clips.size(); ++i) {
        if (p.clips[i].id != clipId) continue;
        double L = t - p.clips[i].start;
        double R = double(p.clips[i].start) + p.clips[i].length - t;
        return L > 0.001 && R > 0.001 ? cutClipAt(p, i, t) : 0;
    }
    return 0;
}

std::vector<int> cutAllAt(Project& p, double t) {
    std::vector<int> pieces;
    auto index = clipIndexMap(p);
    for (size_t ti = 0; ti < p.tracks.size(); ++ti) {
        if (p.tracks[ti].kind == kTrackMidi) continue;
        // Pieces appended to this list while cutting start at t and never qualify.
        for (size_t k = 0; k < p.tracks[ti].clipIds.size(); ++k) {
            auto it = index.find(p.tracks[ti].clipIds[k]);
            if (it == index.end()) continue;
            const Clip& c = p.clips[it->second];
            double s = c.start, len = c.length;
            if (!(s + 0.0005 < t && t < s + len - 0.0005) || !(t - s > 0.001)) continue;
            int piece = cutClipAt(p, it->second, t);
            index.emplace(piece, p.clips.size() - 1);
            pieces.push_back(piece);
        }
    }
    return pieces;
}

std::vector<int> knifeCut(Project& p, double a, double b) {
    std::vector<int> pieces;
    if (a > b) std::swap(a, b);
    auto index = clipIndexMap(p);
    for (size_t ti = 0; ti < p.tracks.size(); ++ti) {
        if (p.tracks[ti].kind == kTrackMidi) continue;
        const std::vector<int> ids = p.tracks[ti].clipIds;
        for (int id : ids) {
            auto it = index.find(id);
            if (it == index.end()) continue;
            const Clip orig = p.clips[it->second];
            const double s = orig.start, len = orig.length, e = s + len;
            if (a >= e || s >= b) continue;
            double pts[4];
            int n = 0;
            pts[n++] = s;
            if (s + 0.001 < a && a < e - 0.001) pts[n++] = a;
            if (s + 0.001 < b && b < e - 0.001) pts[n++] = b;
            pts[n++] = e;
            if (n == 2) continue;
            const double K = orig.pitchLock ? sectionSpeed(orig)
                                            : (double(orig.srcEnd) - orig.srcStart) / std::max(0.001, len);
            int piece = 0;
            for (int k = 0; k + 1 < n; ++k) {
                const double p0 = pts[k], p1 = pts[k + 1];
                if (p1 - p0 <= 0.001) continue;
                Clip c = orig;
                const double plen = p1 - p0;
                c.start = float(p0);
                c.length = float(plen);
                double u = sourcePoint(orig, std::min(len, std::max(0.0, p0 - s)) * K);
                double v = sourcePoint(orig, std::min(len, std::max(0.0, p1 - s)) * K);
                c.srcStart = float(std::min(u, v));
                c.srcEnd = float(std::max(u, v));
                if (!orig.pitchLock)
                    c.rate = plen > 0.0001 ? float((double(c.srcEnd) - c.srcStart) * c.stretch / plen) : 1.0f;
                c.fadeIn = k == 0 ? std::min(orig.fadeIn, float(plen)) : 0.0f;
                c.fadeOut = k + 2 == n ? std::min(orig.fadeOut, float(plen)) : 0.0f;
                if (piece++ == 0) {
                    p.clips[it->second] = std::move(c);
                    pieces.push_back(id);
                } else {
                    c.id = 0;
                    int nid = p.addClip(std::move(c));
                    index.emplace(nid, p.clips.size() - 1);
                    pieces.push_back(nid);
                }
            }
        }
    }
    return pieces;
}

void commitClipMove(Project& p, const std::vector<Clip>& atPress, float delta, int targetLane) {
    Track* target = nullptr;
    if (targetLane >= 0 && targetLane < int(p.tracks.size()) && p.tracks[size_t(targetLane)].kind == kTrackAudio)
        target = &p.tracks[size_t(targetLane)];
    for (const Clip& before : atPress) {
        Clip* live = p.clipById(before.id);
        if (!live) continue;
        live->start = before.start + delta;
        if (target && live->trackId != target->id) {
            if (Track* old = p.trackById(live->trackId)) old->removeClip(live->id);
            target->clipIds.push_back(live->id);
            live->trackId = target->id;
        }
    }
}

void commitClipTrim(Project& p, const std::vector<Clip>& atPress, int clipId, bool leftEdge, float newStart,
                    float newLength) {
    const Clip* cp = nullptr;
    for (const Clip& c : atPress)
        if (c.id == clipId) {
            cp = &c;
            break;
        }
    Clip* s = cp ? p.clipById(clipId) : nullptr;
    if (!s) return;
    const Clip c = *cp;
    float delta = 0;
    if (leftEdge) {
        s->start = newStart;
        s->length = newLength;
        delta = newStart - c.start;
        if (s->pitchLock && s->rate > 0) {
            s->srcStart = std::max(0.0f, c.srcStart + delta * s->rate / s->stretch);
            s->length = std::max(0.02f, (s->srcEnd - s->srcStart) * s->stretch / s->rate);
        } else {
            s->srcStart = c.srcStart;
            s->rate = newLength <= 0.0001f ? 1.0f : (s->srcEnd - s->srcStart) * s->stretch / newLength;
        }
    } else {
        s->start = c.start;
        s->length = newLength;
        delta = newLength - c.length;
        if (s->pitchLock && s->rate > 0) {
            float end = c.srcEnd + delta * s->rate / s->stretch;
            if (const Sample* smp = p.sampleById(s->sampleId)) end = std::min(end, smp->durationSec());
            s->srcEnd = end;
            s->length = std::max(0.02f, (s->srcEnd - s->srcStart) * s->stretch / s->rate);
        } else {
            s->srcEnd = c.srcEnd;
            s->rate = s->length <= 0.0001f ? 1.0f : (s->srcEnd - s->srcStart) * s->stretch / s->length;
        }
    }
    for (const Clip& other : atPress) {
        if (other.id == c.id) continue;
        if (Clip* live = p.clipById(other.id)) live->start = other.start + delta;
    }
    s->fadeIn = std::min(s->fadeIn, s->length);
    s->fadeOut = std::min(s->fadeOut, s->length);
}

const Clip* commitClipFade(Project& p, int clipId, bool fadeIn, float length) {
    Clip* s = p.clipById(clipId);
    if (!s) return nullptr;
    if (fadeIn) s->fadeIn = length;
    else s->fadeOut = length;
    s->fadeIn = std::clamp(s->fadeIn, 0.0f, s->length);
    s->fadeOut = std::clamp(s->fadeOut, 0.0f, s->length);
    return s;
}

}  // namespace qd
