// The "FX RACK" panel: each track's effect chain, its parameters, volume and mute.
#pragma once

namespace qd {

struct App;

// The dockable "FX RACK" window (panel index kPanelFx); does nothing while hidden.
void drawFxPanel(App& app);
// The rack's body, also shown by the track inspector's "FX" tab.
void drawFxContent(App& app);
// Forgets any slider or volume drag in progress (tests start from a clean state).
void resetFxRack();

}  // namespace qd
