// A pan control being dragged: its track, the value it shows, whether it moved.
// Each panel with pan controls holds one.
#pragma once

namespace qd {

struct PanDrag {
    int track = -1;
    float value = 0;
    bool touched = false;
};

}  // namespace qd
