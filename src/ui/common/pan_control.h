// The pan control of a track (track header, FX rack): a small horizontal bar
// lit from the centre towards the side the track leans to, dragged sideways,
// double-clicked back to the centre. One undo step per drag.
#pragma once
#include <cstddef>

#include "view/pan_drag.h"

namespace qd {

struct App;

// "C" at the centre, else "L" or "R" and the percentage: "L25", "R100".
const char* panText(float pan, char* buf, size_t size);

// The bare control: `width` by `height` (0: the frame height), the last item drawn. Dragging
// moves *pan by the pointer's travel (the width spans the whole range, Shift a
// tenth of it); true when *pan changed this frame.
bool panSlider(const char* id, float* pan, float width, float height = 0);

// The control for track `trackId` whose stored pan is `stored`: the value follows
// the pointer live while dragged and goes into the project, one step, on release;
// a double-click puts the track back in the centre. True when hovered.
bool trackPanControl(App& app, PanDrag& drag, int trackId, float stored, float width, float height = 0);

}  // namespace qd
