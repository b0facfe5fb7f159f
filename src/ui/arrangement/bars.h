// The three strips of controls around the arrangement: the top bar (window
// "TOPBAR"), the tool strip (drawn at the top of the "ARRANGEMENT" window by the
// canvas) and the transport bar (window "BOTTOM"), plus the small rules they
// share with the main menu.
#pragma once
#include "view/transport_bar_state.h"

namespace qd {

struct App;

void drawTopBar(App& app);
// Draws into the current window (the arrangement), on one line at the cursor.
void drawToolStrip(App& app);
void drawBottomBar(App& app);

// ---- rules shared with the main menu and the keyboard (no ImGui) ----------------
float zoomInStep(float zoom);   // x1.18, at most 1024
float zoomOutStep(float zoom);  // x0.85, at least 4
// Zoom that shows `lengthSec` seconds across `laneWidth` pixels (eight seconds
// for an empty project), within 4..1024; 0 when the width is 40 px or less.
float fitZoom(float laneWidth, float lengthSec);
// Names of the grid divisions, for gridUnit -1 (auto) .. 5.
const char* gridUnitStripLabel(int gridUnit);  // "AUTO", "BAR", "1/2", ... "1/32"
const char* gridUnitBarLabel(int gridUnit);    // "AUTO", "BAR", "HALF", ... "32ND"


}  // namespace qd
