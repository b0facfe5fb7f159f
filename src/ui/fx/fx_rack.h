// The "FX RACK" panel: each track's effect chain, its parameters, volume and mute.
#pragma once
#include "view/fx_rack_state.h"

namespace qd {

struct App;

// The dockable "FX RACK" window (panel index kPanelFx); does nothing while hidden.
void drawFxPanel(App& app);
// The rack's body, also shown by the track inspector's "FX" tab.
void drawFxContent(App& app);
// Where the last drawn rack put one of its items, in screen coordinates (for
// tests). `name` is "header", "bypass", "mute", "##vol" or "add" for a track, and
// "grab", "row", "^", "v", "ON", "X" or a slider id ("##dt") with a chain row.
FxRackRect fxRackRect(const App& app, int trackId, const char* name, int row = -1);

}  // namespace qd
