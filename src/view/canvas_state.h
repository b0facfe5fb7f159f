// What the arrangement canvas remembers between frames: its view (zoom, scroll,
// tool, snap), the pointer's hover, the gesture in progress and the pool drag.
// Held by App as `canvas`; the canvas, its gestures, the tool strip and the
// commands that act "under the pointer" read it.
#pragma once
#include <string>
#include <vector>

#include <imgui.h>

#include "model/history.h"
#include "model/project.h"
#include "view/canvas_geometry.h"

namespace qd {

// Hover glow levels (0..1) the drawing reads; advanced by the canvas each frame.
struct CanvasGlow {
    int hoverGlowId = 0;
    float hoverGlowT = 0, fadeInT = 0, fadeOutT = 0, edgeGlowT = 0;
};

// Screen rectangle of the canvas child in the last frame; tests place the pointer with it.
struct CanvasRect {
    ImVec2 origin{0, 0}, size{0, 0};
};

// A pattern instance being dragged along its lane.
struct PatternDrag {
    int trackId = 0, clipId = 0;
    float grabTime = 0, start = 0;
    ProjectState before;  // the project at the press; the release records one step from it
    bool moved = false;
};

// A press on an automation row: a new point (point -1) or a point being moved,
// previewed at (t, v) and recorded as one step at the release.
struct LanePointDrag {
    bool active = false;
    int trackId = 0;
    std::string param;
    int point = -1;
    float t = 0, v = 0;
    ImVec2 press{0, 0};  // canvas-relative
    bool moved = false;
};

// The point (or the row, point -1) an automation row's context menu was opened on.
struct LaneMenuTarget {
    int trackId = 0;
    std::string param;
    int point = -1;
};

struct CanvasState {
    // ---- view (kept in the settings file) -------------------------------------------------
    int activeTool = 0;
    bool snapEnabled = true;
    int gridUnit = 3;
    bool autoSubdivide = true;
    bool showGrid = true;
    float zoom = 52;  // px per second
    float scrollX = 0, scrollY = 0;
    float headerWidth = 168;

    // ---- the pointer over the lanes ---------------------------------------------------------
    int hoverClipId = 0;   // audio clip under the pointer (0 none)
    int hoverTrack = -1;   // lane index under the pointer (-1 none)
    int hoverEdge = 0;     // -1 left trim edge, 1 right, 0 none
    int hoverFade = 0;     // -1 fade-in handle, 1 fade-out, 0 none
    float hoverTime = 0;   // time under the pointer, snapped when snapping
    int hoverPatternTrack = 0, hoverPatternClip = 0;
    float hoverPatternStart = 0, hoverPatternEnd = 0;
    CanvasGlow glow;
    CanvasRect rect;
    ClipIndex clipIndex;  // id -> clip table of this frame

    // ---- context menu and the clip note dialog ----------------------------------------------
    int ctxClipId = 0;  // clip the context menu was opened on
    int ctxPatternClip = 0;  // pattern instance the context menu was opened on
    float ctxTime = 0;
    int ctxTrack = -1;
    bool ctxOpen = false;
    int noteEditClipId = 0;      // clip whose note dialog is open (0 none)
    char noteEditBuf[256] = {};  // note being edited

    // ---- the gesture of the left button -------------------------------------------------------
    DragMode dragMode = DragMode::None;
    int dragClipId = 0;                // clip or pattern instance the drag is about
    std::vector<Clip> dragStartClips;  // copies taken when a move, trim or fade begins
    float dragGrabTime = 0, dragClipStart = 0;
    bool dragMoved = false;            // the drag is committed on release
    float dragFadeLength = 0;
    PatternDrag patternDrag;
    bool ghostVisible = false;
    int ghostTrack = -1;
    float ghostStart = 0, ghostLength = 0;
    int ghostSampleId = 0;
    bool loopDragActive = false;
    float loopDragStart = -1, loopDragEnd = 0, loopDragInitStart = -1, loopDragInitEnd = 0, loopDragGrab = 0;
    bool bandActive = false;
    ImVec2 bandStart{0, 0};  // canvas-relative
    int bandTrackId = 0;
    bool knifeActive = false;
    float knifeStart = -1, knifePressX = -1;
    bool panning = false;  // middle button
    ImVec2 panLastMouse{0, 0};
    bool scrollbarHeld = false;
    float scrollbarGrab = 0;

    // ---- automation rows ---------------------------------------------------------------------
    std::vector<int> expandedTracks;  // ids of the tracks showing their automation rows
    LanePointDrag laneDrag;
    LaneMenuTarget laneMenu;
    bool isExpanded(int trackId) const {
        for (int id : expandedTracks)
            if (id == trackId) return true;
        return false;
    }

    // ---- a sample dragged from the pool (the samples panel starts it) -------------------------
    bool poolDragActive = false, poolDragInHand = false;
    int poolDragSampleId = 0;
    // ---- a pattern dragged from the patterns panel onto its track's lane ----------------------
    bool patternDragActive = false, patternDragInHand = false;
    int patternDragTrack = 0, patternDragId = 0;
};

// The height of the rows under each track (CanvasView::extra): empty while no
// track of `p` is expanded.
inline std::vector<float> laneExtras(const CanvasState& c, const Project& p) {
    std::vector<float> out;
    if (c.expandedTracks.empty()) return out;
    bool any = false;
    out.resize(p.tracks.size(), 0.0f);
    for (size_t i = 0; i < p.tracks.size(); ++i)
        if (c.isExpanded(p.tracks[i].id)) {
            out[i] = expandedExtra(p.tracks[i].lanes.size());
            any = true;
        }
    if (!any) out.clear();
    return out;
}

}  // namespace qd
