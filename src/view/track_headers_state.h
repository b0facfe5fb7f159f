// What the track headers remember between frames: the hover glow, the name
// being edited and a pan drag. Held by App as `headers`.
#pragma once
#include "view/pan_drag.h"

namespace qd {

struct TrackHeadersState {
    int hoverId = 0;        // track whose header is hovered (glow target)
    float hoverT = 0;       // its glow, 0..1
    int renameTrackId = 0;  // track whose name is being edited (0 none)
    char renameBuf[256] = {};
    int renameFocusId = 0;  // track whose name field was last given the keyboard focus
    int renameFrames = 0;   // frames since then
    PanDrag pan;            // a pan control being dragged
};

}  // namespace qd
