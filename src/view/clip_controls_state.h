// The clip gain and pitch controls (the clip's context menu and the
// inspector's CLIP tab): the control held since its press. Held by App as `clipControls`.
#pragma once

namespace qd {

enum ClipControl { kClipGainDb = 0, kClipSemitones = 1, kClipCents = 2, kClipControlCount };

struct ClipControlsState {
    int clipId = 0;     // the clip whose control is held (0: none)
    int control = -1;   // ClipControl, -1 idle
    float before = 0;   // the control's value at the press
    float current = 0;  // its value now
    // Where each slider was drawn in the last frame (screen pixels; width 0: not drawn).
    float sliderX[kClipControlCount] = {}, sliderY[kClipControlCount] = {}, sliderW[kClipControlCount] = {};
};

}  // namespace qd
