// Cutting clips: split under the pointer, cut every clip at a time, knife swipe.
#include <algorithm>

#include "app/app.h"
#include "ui/arrangement/commands_internal.h"

namespace qd {

namespace {

// Source point at a timeline offset into the clip: forwards from srcStart, or
// backwards from srcEnd for a reversed clip, kept inside the section.
double sourcePoint(const Clip& c, double offset) {
    double p = c.reversed ? double(c.srcEnd) - offset : double(c.srcStart) + offset;
    return std::clamp(p, double(c.srcStart), double(c.srcEnd));
}

// Source seconds per timeline second of the clip's current section.
double sectionSpeed(const Clip& c) {
    if (c.pitchLock) return c.rate;
    return (double(c.srcEnd) - double(c.srcStart)) / double(c.length);
}

// Cuts the clip at index ci at time t (L, R > 0 checked by the caller). The clip
// keeps the left piece; the right piece is added as a new clip whose id is returned.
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
    if (!left.pitchLock) right.rate = R > 0.0001 ? float((double(right.srcEnd) - right.srcStart) / R) : 1.0f;

    left.length = float(L);
    left.fadeOut = 0;
    left.fadeIn = left.fadeIn > 0 ? std::min(left.fadeIn, float(L)) : 0.0f;
    if (left.reversed) left.srcStart = float(cut);
    else left.srcEnd = float(cut);
    if (!left.pitchLock) left.rate = float((double(left.srcEnd) - left.srcStart) / L);

    p.clips[ci] = std::move(left);
    return p.addClip(std::move(right));
}

}  // namespace

void App::splitAt(float t, int clipId) {
    int id = clipId ? clipId : canvas.hoverClipId;
    const Clip* c = project.clipById(id);
    if (!c || !(c->start + 0.002f < t && t < c->start + c->length - 0.002f)) return;
    doChange("Split clip", [&] {
        for (size_t i = 0; i < project.clips.size(); ++i) {
            if (project.clips[i].id != id) continue;
            double L = double(t) - project.clips[i].start;
            double R = double(project.clips[i].start) + project.clips[i].length - double(t);
            if (L > 0.001 && R > 0.001) {
                int piece = cutClipAt(project, i, t);
                selectedClips = {piece};
            }
            break;
        }
    });
}

void App::sliceAllAt(double t) {
    doChange("Cut all", [&] {
        selectedClips.clear();
        auto index = clipIndexMap(project);
        for (size_t ti = 0; ti < project.tracks.size(); ++ti) {
            if (project.tracks[ti].kind == kTrackMidi) continue;
            // Pieces appended to this list while cutting start at t and never qualify.
            for (size_t k = 0; k < project.tracks[ti].clipIds.size(); ++k) {
                auto it = index.find(project.tracks[ti].clipIds[k]);
                if (it == index.end()) continue;
                const Clip& c = project.clips[it->second];
                double s = c.start, len = c.length;
                if (!(s + 0.0005 < t && t < s + len - 0.0005) || !(t - s > 0.001)) continue;
                int piece = cutClipAt(project, it->second, t);
                index.emplace(piece, project.clips.size() - 1);
                selectedClips.insert(piece);
            }
        }
    });
}

void App::sliceRange(double a, double b) {
    if (a > b) std::swap(a, b);
    if (b - a < 0.001) return;
    bool cutAny = false;
    doChange("Knife swipe", [&] {
        auto index = clipIndexMap(project);
        for (size_t ti = 0; ti < project.tracks.size(); ++ti) {
            if (project.tracks[ti].kind == kTrackMidi) continue;
            const std::vector<int> ids = project.tracks[ti].clipIds;
            for (int id : ids) {
                auto it = index.find(id);
                if (it == index.end()) continue;
                const Clip orig = project.clips[it->second];
                const double s = orig.start, len = orig.length, e = s + len;
                if (a >= e || s >= b) continue;
                double pts[4];
                int n = 0;
                pts[n++] = s;
                if (s + 0.001 < a && a < e - 0.001) pts[n++] = a;
                if (s + 0.001 < b && b < e - 0.001) pts[n++] = b;
                pts[n++] = e;
                if (n == 2) continue;
                if (!cutAny) selectedClips.clear();
                cutAny = true;
                const double K = orig.pitchLock ? double(orig.rate) : (double(orig.srcEnd) - orig.srcStart) / std::max(0.001, len);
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
                    if (!orig.pitchLock) c.rate = plen > 0.0001 ? float((double(c.srcEnd) - c.srcStart) / plen) : 1.0f;
                    c.fadeIn = k == 0 ? std::min(orig.fadeIn, float(plen)) : 0.0f;
                    c.fadeOut = k + 2 == n ? std::min(orig.fadeOut, float(plen)) : 0.0f;
                    if (piece++ == 0) {
                        project.clips[it->second] = std::move(c);
                        selectedClips.insert(id);
                    } else {
                        c.id = 0;
                        int nid = project.addClip(std::move(c));
                        index.emplace(nid, project.clips.size() - 1);
                        selectedClips.insert(nid);
                    }
                }
            }
        }
    });
    if (cutAny) toast("Knife cut the sample at both ends of the swipe", 3.0f);
}

}  // namespace qd
