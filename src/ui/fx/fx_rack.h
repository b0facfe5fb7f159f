// The "FX RACK" panel: each track's effect chain, its parameters, volume and mute.
#pragma once

namespace qd {

struct App;

// The dockable "FX RACK" window (panel index kPanelFx); does nothing while hidden.
void drawFxPanel(App& app);
// The rack's body, also shown by the track inspector's "FX" tab.
void drawFxContent(App& app);
// Where the last drawn rack put one of its items, in screen coordinates (for
// tests). `name` is "header", "bypass", "mute", "##vol" or "add" for a track, and
// "grab", "row", "^", "v", "ON", "X" or a slider id ("##dt") with a chain row.
struct FxRackRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found = false;
};
FxRackRect fxRackRect(int trackId, const char* name, int row = -1);

// Forgets any slider or volume drag in progress (tests start from a clean state).
void resetFxRack();

}  // namespace qd
