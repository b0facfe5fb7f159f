// The dock host and panel placement (see view/dock_layout.h for the recipe a
// panel follows).
#pragma once
#include <imgui.h>

namespace qd {

struct App;

// Dock host and main menu bar; the first window of every frame.
void drawGod(App& app);
void buildDocks(App& app, ImGuiID dockspace);
// dockLeft for 0, 1; dockRight for 2, 3; else 0.
ImGuiID homeDock(const App& app, int index);
// Places, sizes, focuses and begins (empty) the window of panel `index`
// (DockWindow) with `flags`; call right before the panel's own Begin.
void preparePanel(App& app, int index, ImGuiWindowFlags flags = 0);
bool panelDocked(const App& app, int index);
bool panelShown(const App& app, int index);
// Docks a panel into a node (a node id of this layout) from this frame on.
void dockPanel(App& app, int index, ImGuiID node);

}  // namespace qd
