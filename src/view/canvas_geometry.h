// Geometry of the arrangement canvas: time <-> x, lane <-> y, and the hover hit
// test of clips, trim edges and fade handles. Pure: no ImGui, no App; the
// canvas, its drawing, the gestures and the tests all measure with these.
// Positions are relative to the canvas origin.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/project.h"

namespace qd {

inline constexpr float kRulerHeight = 26;
inline constexpr float kLaneHeight = 46;
inline constexpr float kClipInset = 2;          // clip body from lane top + 2 to lane top + 44
inline constexpr float kScrollbarHeight = 14;
inline constexpr float kZoomMin = 4, kZoomMax = 1024;
inline constexpr float kZoomInStep = 1.18f, kZoomOutStep = 0.85f;
inline constexpr float kWheelScrollPx = 60;
inline constexpr float kTrimTolerance = 6;      // px either side of a clip edge
inline constexpr float kCornerTolerance = 16;   // px from an edge for the corner fade handle
inline constexpr float kFadePointTolerance = 10;
inline constexpr float kFadeSlack = 4;          // px outside a clip still tested for fades
inline constexpr float kLoopTolerance = 5;
inline constexpr float kLoopMinDrag = 0.03f;
inline constexpr float kLoopMinKeep = 0.01f;
inline constexpr float kKnifeThreshold = 4;
inline constexpr float kBandMinWidth = 3;
inline constexpr float kDragThreshold = 3;

// What a left-button press in the canvas has started.
enum class DragMode : int {
    None = 0,
    Move = 1,
    ResizeLeft = 2,
    ResizeRight = 3,
    FadeIn = 4,
    FadeOut = 5,
    Band = 6,
    LoopNew = 8,
    LoopMove = 9,
    LoopStart = 10,
    LoopEnd = 11,
    PatternMove = 12,
    Stretch = 13,  // Alt on a clip's right edge: its length changes, its pitch stays
};

// A track's automation rows, shown under its lane while the track is expanded:
// one row per parameter lane, then a foot row (the "+" that adds a lane).
inline constexpr float kParamRowHeight = 34;
inline constexpr float kParamFootHeight = 20;
inline float expandedExtra(size_t laneCount) { return float(laneCount) * kParamRowHeight + kParamFootHeight; }

// What lies at a height of the canvas: a track's own lane (row -1), one of its
// automation rows (0 ..), or its foot row (row == the track's lane count).
struct RowHit {
    int track = -1;
    int row = -1;
    float top = 0;  // the row's top, canvas-relative
};

// The scroll and zoom a frame is drawn with. `extra` holds, per track index,
// the height of the rows shown under that track's lane (empty: none anywhere),
// so that laneTop stays by track index and the rows push the tracks below down.
struct CanvasView {
    float zoom = 52;         // px per second
    float scrollX = 0, scrollY = 0;
    float headerWidth = 168;
    std::vector<float> extra;

    float timeToX(float t) const { return t * zoom + headerWidth - scrollX; }
    float xToTime(float x) const { return (x - headerWidth + scrollX) / zoom; }
    float extraBelow(int i) const { return i >= 0 && size_t(i) < extra.size() ? extra[size_t(i)] : 0.0f; }
    float laneTop(int i) const {
        float y = float(i) * kLaneHeight + kRulerHeight - scrollY;
        for (int j = 0; j < i && size_t(j) < extra.size(); ++j) y += extra[size_t(j)];
        return y;
    }
    // Track index at y (its lane or the rows under it), truncated toward zero;
    // may be out of range (compare with the track count).
    int laneAt(float y) const {
        float c = y - kRulerHeight + scrollY;
        if (c < 0 || extra.empty()) return int(c / kLaneHeight);
        for (size_t i = 0; i < extra.size(); ++i) {
            const float block = kLaneHeight + extra[i];
            if (c < block) return int(i);
            c -= block;
        }
        return int(extra.size()) + int(c / kLaneHeight);
    }
    // The track, row and row top at y; track -1 above the first lane.
    RowHit rowAt(float y) const {
        RowHit h;
        if (y - kRulerHeight + scrollY < 0) return h;
        h.track = laneAt(y);
        const float top = laneTop(h.track), below = y - top;
        if (below < kLaneHeight) {
            h.top = top;
            return h;
        }
        h.row = int((below - kLaneHeight) / kParamRowHeight);
        const int rows = int(std::lround((extraBelow(h.track) - kParamFootHeight) / kParamRowHeight));
        h.row = std::min(h.row, std::max(rows, 0));
        h.top = top + kLaneHeight + float(h.row) * kParamRowHeight;
        return h;
    }
    // Height of the rows of n tracks.
    float contentHeight(size_t n) const {
        float h = float(n) * kLaneHeight;
        for (size_t j = 0; j < n && j < extra.size(); ++j) h += extra[j];
        return h;
    }
    // Centre of lane i, for tests and journeys.
    float laneMid(int i) const { return laneTop(i) + kLaneHeight * 0.5f; }
};

// Largest scroll offsets for a canvas of (width, height): the content is never
// narrower than four beats and leaves 40 px (x) and 20 px (y) of slack.
inline float scrollOverflowX(const CanvasView& v, float lengthSec, float bpm, float width) {
    float content = std::fmax(240.0f / bpm, lengthSec) * v.zoom;
    return std::fmax(0.0f, content - (width - v.headerWidth));
}
inline float maxScrollX(const CanvasView& v, float lengthSec, float bpm, float width) {
    return 40 + scrollOverflowX(v, lengthSec, bpm, width);
}
inline float maxScrollY(size_t trackCount, float height) {
    return 20 + std::fmax(0.0f, float(trackCount) * kLaneHeight - (height - kRulerHeight));
}
inline float maxScrollY(const CanvasView& v, size_t trackCount, float height) {
    return 20 + std::fmax(0.0f, v.contentHeight(trackCount) - (height - kRulerHeight));
}

// The horizontal scrollbar's thumb for `visible` px of lanes and `overflow` px of
// hidden content: its left edge (canvas x), width, and the free range it moves in.
struct ScrollThumb {
    float left, width, range;
};
inline ScrollThumb scrollThumb(const CanvasView& v, float visible, float overflow) {
    float w = std::fmin(std::fmax(visible * visible / (overflow + visible), std::fmin(32.0f, visible)), visible);
    float range = visible - w;
    float left = v.headerWidth + std::fmin(range, std::fmax(0.0f, v.scrollX / overflow * range));
    return {left, w, range};
}
// scrollX for the thumb's left edge at canvas x `left`.
inline float scrollForThumb(const CanvasView& v, const ScrollThumb& t, float left, float overflow) {
    return t.range > 0 ? std::fmin(t.range, std::fmax(0.0f, left - v.headerWidth)) / t.range * overflow : 0.0f;
}

// New zoom and scrollX after a wheel step about pointer x (the time under it stays put).
struct ZoomResult {
    float zoom, scrollX;
};
inline ZoomResult zoomAbout(const CanvasView& v, float pointerX, float wheel) {
    float t = v.xToTime(pointerX);
    float z = v.zoom * (wheel > 0 ? kZoomInStep : kZoomOutStep);
    z = std::fmin(kZoomMax, std::fmax(kZoomMin, z));
    return {z, v.scrollX + t * (z - v.zoom)};
}

// Id -> clip lookup rebuilt once per frame, so that walking a lane's clip ids
// costs nothing per id however many clips the project holds.
struct ClipIndex {
    std::vector<int> slot;  // id -> index + 1 in project.clips (0 none)
    const Project* project = nullptr;
    size_t count = 0;
    bool direct = true;

    void build(const Project& p) {
        project = &p;
        count = p.clips.size();
        // Ids come from one counter; a direct table is fine unless a file gave huge ids.
        direct = p.nextId >= 0 && p.nextId < (1 << 22);
        if (!direct) return;
        slot.assign(size_t(p.nextId) + 1, 0);
        for (size_t i = 0; i < p.clips.size(); ++i) {
            int id = p.clips[i].id;
            if (id > 0 && id <= p.nextId) slot[size_t(id)] = int(i) + 1;
        }
    }
    const Clip* get(int id) const {
        if (!project) return nullptr;
        if (!direct || project->clips.size() != count) return project->clipById(id);
        if (id <= 0 || size_t(id) >= slot.size() || slot[size_t(id)] == 0) return project->clipById(id);
        const Clip& c = project->clips[size_t(slot[size_t(id)] - 1)];
        return c.id == id ? &c : project->clipById(id);
    }
};

// What lies under the pointer in one lane.
struct LaneHit {
    int clipId = 0;
    int edge = 0;  // -1 left trim edge, 1 right, 0 none
    int fade = 0;  // -1 fade-in handle, 1 fade-out handle, 0 none
};

// Hit test of the audio clips of `track` (its clip id list, in order) with the
// pointer at (px, py) and the lane's top at `laneTop`: fade handles first, then
// trim edges and bodies.
inline LaneHit hitTestLane(const CanvasView& v, const ClipIndex& clips, const Track& track, float laneTop,
                           float px, float py) {
    LaneHit hit;
    bool fadeBand = py >= laneTop + 2 && py <= laneTop + 26;
    float best = 1e9f;
    if (fadeBand) {
        for (int id : track.clipIds) {
            const Clip* c = clips.get(id);
            if (!c) continue;
            float L = v.timeToX(c->start), R = v.timeToX(c->start + c->length);
            if (px < L - kFadeSlack || px > R + kFadeSlack) continue;
            int cand = 0;
            float candD = best;
            if (c->fadeIn > 0 && c->fadeIn < c->length) {
                float d = std::fabs(px - v.timeToX(c->start + c->fadeIn));
                if (d <= kFadePointTolerance && d < candD) cand = -1, candD = d;
            }
            if (c->fadeOut > 0 && c->fadeOut < c->length) {
                float d = std::fabs(px - v.timeToX(c->start + c->length - c->fadeOut));
                if (d <= kFadePointTolerance && d < candD) cand = 1, candD = d;
            }
            float dl = std::fabs(px - L), dr = std::fabs(px - R);
            bool inTrim = dl < kTrimTolerance || dr < kTrimTolerance;
            bool corners = !inTrim || (R - L <= 26 && py < laneTop + 20);
            if (corners) {
                if (dl <= dr) {
                    if (dl <= kCornerTolerance && dl < candD) cand = -1, candD = dl;
                } else if (dr <= kCornerTolerance && dr < candD) {
                    cand = 1, candD = dr;
                }
            }
            if (cand != 0) {
                best = candD;
                hit.clipId = c->id;
                hit.fade = cand;
            }
        }
        if (hit.clipId) return hit;
    }
    float candDist = 1e9f;
    for (int id : track.clipIds) {
        const Clip* c = clips.get(id);
        if (!c) continue;
        float L = v.timeToX(c->start), R = v.timeToX(c->start + c->length);
        if (px < L || px > R) continue;
        float dl = std::fabs(px - L), dr = std::fabs(px - R);
        int edge = 0;
        if (dl < kTrimTolerance) edge = (dr < kTrimTolerance && dr <= dl) ? 1 : -1;
        else if (dr < kTrimTolerance) edge = 1;
        if (edge != 0) {
            hit.clipId = c->id;
            hit.edge = edge;
            candDist = edge < 0 ? dl : dr;
        } else if (hit.clipId == 0 || dl < candDist) {
            hit.clipId = c->id;
            hit.edge = 0;
            candDist = dl;
        }
    }
    return hit;
}

// Cursor time snapped to the grid: times are compared to bar and beat lengths.
inline float barLength(float bpm, int beatsPerBar) { return float(beatsPerBar) * 60.0f / bpm; }

}  // namespace qd
