// Dock layout: the fixed arrangement of panel windows in the main window.
//
// Dear ImGui 1.86 has no docking, so this small layer does it: the dock host
// (drawGod, ui/common/dock.cpp) cuts the area below the main menu into six nodes, draws a tab
// strip on each node that holds panels, and every panel window is placed into
// its node (or left floating) by preparePanel right before it begins.
//
// ---- How a panel window takes part (every frame it is shown) ----------------
//
//     if (!app.dock.panelVisible[kPanelSamples]) return;           // hidden: nothing
//     preparePanel(app, kPanelSamples, ImGuiWindowFlags_NoScrollbar);
//     if (ImGui::Begin("SAMPLES", &app.dock.panelVisible[kPanelSamples])) {
//         ... contents ...
//     }
//     ImGui::End();                                              // always
//
// - preparePanel(i, flags) already begins the window once this frame (empty)
//   with its place, size, focus and flags. ImGui keeps the flags of a window's
//   first Begin in a frame, so the window flags a panel wants go to
//   preparePanel; flags given to the panel's own Begin have no effect.
// - A SetNextWindowPos/Size(..., ImGuiCond_FirstUseEver) between preparePanel
//   and Begin still sets a floating window's first size and place.
// - preparePanel also keeps panelFloating[i] and panelSavedPos[i] up to date;
//   the panel does not write them. panelDocked(app, i) tells whether it is docked.
// - Begin returns false for a docked panel that is not the node's front tab;
//   skip the contents then, but still call End.
// - "TOPBAR", "ARRANGEMENT" and "BOTTOM" use the same pattern with
//   kPanelTopBar, kPanelArrangement and kPanelBottom (no show flag: pass no
//   p_open to Begin). They sit in their node without a tab.
// - The show flag of the piano roll is App::pianoRoll.open (index kPanelPianoRoll);
//   its home is the bottom node under the transport bar.
// - A panel that must stay in a node (PATTERNS in the left column) calls
//   dockPanel(app, i, app.dock.dockLeft) before preparePanel every frame; it is then
//   put back whenever it was torn out.
#pragma once
#include <imgui.h>

namespace qd {

enum DockWindow {
    kPanelSamples = 0,
    kPanelPatterns = 1,
    kPanelInspector = 2,
    kPanelFx = 3,
    kPanelPianoRoll = 4,
    kPanelTopBar = 5,
    kPanelArrangement = 6,
    kPanelBottom = 7,
    kDockWindowCount = 8,
};
// Window names by DockWindow index ("SAMPLES", ..., "BOTTOM").
extern const char* const kPanelNames[kDockWindowCount];

enum DockSlot {
    kSlotLeft = 0,
    kSlotRight,
    kSlotBottomSpare,
    kSlotBottomBar,
    kSlotTop,
    kSlotCenter,
    kSlotCount,
};

struct DockRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct DockRects {
    DockRect slot[kSlotCount];
};

// Height ratio of the top node cut from a middle column of height h.
float dockTopRatio(float h);

// Height ratios of the bottom node under the transport bar: while a panel is
// docked there (the piano roll by default) it takes a little over half the
// height (thirteen rows of the piano roll at 1280 x 820); empty, it folds away so
// that the arrangement has the room.
inline constexpr float kSpareRatioEmpty = 0.0f;
inline constexpr float kSpareRatioInUse = 0.54f;
// The transport bar keeps room for two lines of controls and no more (less
// only in a window too low for the rest).
inline constexpr float kBottomBarMinH = 56.0f;
inline constexpr float kBottomBarMaxH = 78.0f;

// The six nodes of the area (x, y, w, h), edges on whole pixels: left column
// 0.16 of w, right column 0.27 of the rest, then in the middle column from the
// bottom a spare node spareRatio of h, the bottom bar 0.14 of what is left
// (kBottomBarMinH to kBottomBarMaxH, the minimum at most a third of it), the
// top node by dockTopRatio, and the centre as the remainder. leftW / rightW > 0
// replace the two column ratios (columns the user has resized).
DockRects computeDockRects(float x, float y, float w, float h, float leftW = 0, float rightW = 0,
                           float spareRatio = kSpareRatioEmpty);

// Per-run state of the dock layer, owned by App (App::dock).
struct DockState {
    ImGuiID node[kDockWindowCount] = {};  // node id the window is docked into; 0 = floating
    int front[kSlotCount] = {-1, -1, -1, -1, -1, -1};  // window shown in front per node
    float areaX = 0, areaY = 0, areaW = 0, areaH = 0;  // dock area of the last layout
    DockRects rects;
    float leftW = 0, rightW = 0;  // column widths set by the user; 0 = by ratio
    bool hidByUs[kDockWindowCount] = {};
    bool sendBack[kDockWindowCount] = {};   // just docked: move behind floating windows
    bool tearOut[kDockWindowCount] = {};    // torn out this frame: start moving it
    bool focusNext[kDockWindowCount] = {};  // focus the window when it next begins
    ImVec2 tearPos[kDockWindowCount] = {};
    ImVec2 tearSize[kDockWindowCount] = {};
    int splitDrag = -1;      // 0 left boundary, 1 right boundary, -1 none
    int movingPanel = -1;    // floating panel being dragged in the last frame
    int dropSlot = -1;       // node it would dock into when released
    bool spareInUse = false; // a shown panel sits in the bottom node (the layout gives it room)

    // Panels: shown, floating, focus wanted, last floating position.
    bool panelVisible[4] = {true, true, true, false};  // SAMPLES, PATTERNS, TRACK INSPECTOR, FX RACK
    bool panelFloating[5] = {};      // kept by preparePanel: the window is not docked
    bool panelFocusPending[5] = {};  // set when a panel is turned on: preparePanel restores and focuses it
    ImVec2 panelSavedPos[5] = {{-1e6f, -1e6f}, {-1e6f, -1e6f}, {-1e6f, -1e6f}, {-1e6f, -1e6f}, {-1e6f, -1e6f}};
    // The nodes of this run's layout.
    ImGuiID dockspaceId = 0;
    ImGuiID dockLeft = 0, dockRight = 0, dockBottomSpare = 0, dockBottomBar = 0, dockTop = 0, dockCenter = 0;
    bool docksBuilt = false;
    bool dockRebuild = false;    // "RELAYOUT": rebuild the layout at the next dock-host pass
    float panelsW = 224;         // the left column's width (kept in the settings file)
    bool panelsWLoaded = false;  // the settings file gave panelsW
};

}  // namespace qd
