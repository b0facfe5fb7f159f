// The arrangement canvas: the panel, its drawing helpers and the clip gestures.
#pragma once
#include <imgui.h>

#include "view/canvas_state.h"

namespace qd {

struct App;
struct Sample;

// ---- the panel (canvas.cpp) ----------------------------------------------------------
// Window "ARRANGEMENT": tool strip, then the child "ArrangeCanvas" with every
// pointer gesture of the lanes and the ruler.
void drawArrangement(App& app);
// The scroll and zoom of the app as a view.
CanvasView canvasView(const App& app);

// ---- drawing (canvas_draw.cpp); all take the canvas origin and size ----------------------
void arrangeLanes(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
void drawClipContent(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
void drawRuler(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
void drawPlayhead(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
void drawGhost(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
// Min/max columns of the section srcStart..srcEnd (seconds) of `s` over the rectangle;
// a stereo sample shows its left channel in the upper half, its right in the lower.
void drawWaveform(ImDrawList* dl, const Sample& s, float srcStart, float srcEnd, ImVec2 min, ImVec2 max,
                  unsigned colour, bool reversed);

// ---- clip gestures (clip_gestures.cpp) -----------------------------------------------------
// Presses on a hovered fade handle / trim edge / clip body (the vector is the canvas origin).
void beginFade(App& app, const ImVec2& origin);
void beginResize(App& app, const ImVec2& origin);
void beginMove(App& app, bool ctrl);
// Press on a pattern instance of a MIDI lane: the instance moves live until release.
void beginPatternMove(App& app, int instanceId);
// One frame of a running move, trim, fade or pattern move: t is the unsnapped time
// under the pointer, y the canvas-relative pointer y, dragged whether the pointer has
// travelled the drag threshold since the press.
void updateClipDrag(App& app, float t, float y, bool dragged);
// Release of the left button: commits a moved drag as one step (nothing for a click),
// then ends the gesture.
void finishClipDrag(App& app);
// The change callables of the three commits ("Move clips", "Resize clip", "Fade clip").
void applyMoveCommit(App& app);
void applyResizeCommit(App& app);
void applyFadeCommit(App& app);

// ---- the drag of a sample from the pool (pool_drag.cpp): every frame after the panels ----
void sampleDragFrame(App& app);
// ---- the drag of a pattern from the patterns panel (pattern_drag.cpp): every frame after the panels ----
void patternDragFrame(App& app);

}  // namespace qd
