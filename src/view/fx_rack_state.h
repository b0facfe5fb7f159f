// What the FX rack remembers between frames: slider drags in progress and
// where it drew its items. Held by App as `fxRack`.
#pragma once
#include <map>
#include <string>

#include "model/project.h"
#include "view/pan_drag.h"

namespace qd {

// An item of the last drawn rack, in screen coordinates (for tests).
struct FxRackRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found = false;
};

struct FxRackState {
    bool openRequested = false;  // bring the rack forward at the next frame
    int scopeTrack = -1;         // the track the rack shows, -1 for all tracks
    // Working copies of tracks whose slider is being dragged, by track id.
    std::map<int, TrackFX> gesture;
    // The volume slider being dragged: its track, its value, whether it moved.
    int volDragTrack = -1;
    float volValue = 1.0f;
    bool volTouched = false;
    PanDrag pan;  // the pan control being dragged
    // Item rectangles of the last drawn rack, by "track/row/name".
    std::map<std::string, FxRackRect> geometry;
};

}  // namespace qd
