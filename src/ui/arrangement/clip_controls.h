// Clip gain (dB) and pitch (semitones, cents) sliders, shared by the clip's
// context menu and the inspector's CLIP tab. A held slider shows its value
// live and records one undo step at the release ("Set clip gain", "Set pitch").
#pragma once
#include "view/clip_controls_state.h"

namespace qd {

struct App;

// The value control `which` shows for the clip: the live value while held.
float clipControlShown(const App& app, int clipId, int which);
// One frame of control `which`: `held` says whether it is held, `value` its value.
void clipControlFrame(App& app, int clipId, int which, bool held, float value);
// The three sliders, `width` px wide each (< 0: to the right edge).
void drawClipControls(App& app, int clipId, float width);

}  // namespace qd
