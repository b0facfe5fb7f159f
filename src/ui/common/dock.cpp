// The dock host (App::drawGod), the layout build, and panel placement.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "ui/common/dock.h"
#include "ui/common/main_menu.h"
#include "ui/common/theme.h"

namespace qd {

namespace {

constexpr const char* kHostName = "##DorvGod";
constexpr float kSplitGrab = 4;    // half width of a column boundary's grab zone
constexpr float kMinColumn = 80;   // narrowest side column a drag leaves
constexpr float kMinCentre = 160;  // narrowest middle column a drag leaves

ImGuiID slotId(const App& a, int s) {
    switch (s) {
        case kSlotLeft: return a.dock.dockLeft;
        case kSlotRight: return a.dock.dockRight;
        case kSlotBottomSpare: return a.dock.dockBottomSpare;
        case kSlotBottomBar: return a.dock.dockBottomBar;
        case kSlotTop: return a.dock.dockTop;
        case kSlotCenter: return a.dock.dockCenter;
        default: return 0;
    }
}

int slotOf(const App& a, ImGuiID id) {
    if (id == 0) return -1;
    for (int s = 0; s < kSlotCount; ++s)
        if (slotId(a, s) == id) return s;
    return -1;
}

// Nodes that hold panels as tabs; the top bar, arrangement and bottom bar nodes
// hold their one window without a tab.
bool tabbedSlot(int s) { return s == kSlotLeft || s == kSlotRight || s == kSlotBottomSpare; }

int windowIndex(const ImGuiWindow* w) {
    if (!w) return -1;
    w = w->RootWindow;
    for (int i = 0; i < kDockWindowCount; ++i)
        if (std::strcmp(w->Name, kPanelNames[i]) == 0) return i;
    return -1;
}

float tabHeight() { return ImGui::GetFrameHeight(); }

// Rectangle of a docked window: its node without the tab strip.
DockRect windowRect(const DockState& d, int s) {
    DockRect r = d.rects.slot[s];
    if (tabbedSlot(s)) {
        float t = std::min(tabHeight(), r.h);
        r.y += t;
        r.h -= t;
    }
    return r;
}

bool* showFlag(App& a, int i) {
    if (i >= 0 && i < 4) return &a.dock.panelVisible[i];
    if (i == kPanelPianoRoll) return &a.pianoRoll.open;
    return nullptr;
}

// Lays the nodes out over the dock area with the user's column widths, which
// are kept within what the area allows; the left width is remembered in panelsW.
void layoutArea(App& a) {
    DockState& d = a.dock;
    float w = d.areaW;
    if (d.leftW > 0) d.leftW = std::clamp(d.leftW, kMinColumn, std::max(kMinColumn, w - kMinCentre - kMinColumn));
    if (d.rightW > 0) {
        float left = d.leftW > 0 ? d.leftW : w * 0.16f;
        d.rightW = std::clamp(d.rightW, kMinColumn, std::max(kMinColumn, w - left - kMinCentre));
    }
    d.rects = computeDockRects(d.areaX, d.areaY, d.areaW, d.areaH, d.leftW, d.rightW,
                               d.spareInUse ? kSpareRatioInUse : kSpareRatioEmpty);
    a.dock.panelsW = std::clamp(d.rects.slot[kSlotLeft].w, 120.0f, 640.0f);
}

// Whether a shown panel is docked in the bottom node.
bool spareOccupied(const App& a) {
    if (a.dock.dockBottomSpare == 0) return false;
    for (int i = 0; i <= kPanelPianoRoll; ++i)
        if (panelShown(a, i) && a.dock.node[i] == a.dock.dockBottomSpare) return true;
    return false;
}

// Where a floating panel dropped would dock into node s. The bottom node folds
// away while empty: a band along the bottom of the middle column stands for it.
DockRect dropTarget(const App& a, int s) {
    const DockState& d = a.dock;
    DockRect t = d.rects.slot[s];
    if (s == kSlotBottomSpare && t.h <= 0) {
        const DockRect& bar = d.rects.slot[kSlotBottomBar];
        const float band = std::min(48.0f, bar.h);
        return {bar.x, bar.y + bar.h - band, bar.w, band};
    }
    if (d.front[s] >= 0) t.h = std::min(t.h, tabHeight());  // occupied: its tab strip
    return t;
}

// The window in front of each tabbed node: the focused one when it sits there,
// else the current front while it is still shown there, else the first shown.
void updateFronts(App& a) {
    DockState& d = a.dock;
    int nav = windowIndex(GImGui->NavWindow);
    for (int s = 0; s < kSlotCount; ++s) {
        ImGuiID id = slotId(a, s);
        auto here = [&](int i) { return i >= 0 && panelShown(a, i) && d.node[i] == id; };
        if (here(nav)) d.front[s] = nav;
        if (here(d.front[s])) continue;
        d.front[s] = -1;
        for (int i = 0; i < kDockWindowCount && d.front[s] < 0; ++i)
            if (here(i)) d.front[s] = i;
    }
}

// Node backgrounds and the tab strips; a tab dragged out of its strip tears
// its panel out into a floating window.
void drawNodes(App& a) {
    DockState& d = a.dock;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const float th = tabHeight();
    ImGuiIO& io = ImGui::GetIO();

    for (int s = 0; s < kSlotCount; ++s) {
        const DockRect& n = d.rects.slot[s];
        if (n.w <= 0 || n.h <= 0) continue;
        ImVec2 nmin(n.x, n.y), nmax(n.x + n.w, n.y + n.h);
        int tabs[kDockWindowCount];
        int count = 0;
        for (int i = 0; i < kDockWindowCount; ++i)
            if (panelShown(a, i) && d.node[i] == slotId(a, s)) tabs[count++] = i;
        bool emptyNode = tabbedSlot(s) && count == 0;
        dl->AddRectFilled(nmin, nmax, ImGui::GetColorU32(emptyNode ? ImGuiCol_ChildBg : ImGuiCol_WindowBg));
        dl->AddRect(nmin, nmax, border, 0.0f, 0, 1.0f);
        if (!tabbedSlot(s) || count == 0) continue;

        dl->AddRectFilled(nmin, ImVec2(nmax.x, n.y + th), ImGui::GetColorU32(ImGuiCol_TitleBg));
        dl->PushClipRect(nmin, ImVec2(nmax.x, n.y + th), true);
        float x = n.x;
        for (int k = 0; k < count; ++k) {
            int i = tabs[k];
            bool front = d.front[s] == i;
            bool closable = front && showFlag(a, i) != nullptr;
            float labelW = ImGui::CalcTextSize(kPanelNames[i]).x + st.FramePadding.x * 2;
            float closeW = closable ? th : 0;
            ImVec2 tmin(x, n.y), tmax(x + labelW + closeW, n.y + th);
            ImGui::PushID(i);
            ImGui::SetCursorScreenPos(tmin);
            ImGui::InvisibleButton("##tab", ImVec2(labelW, th));
            bool hovered = ImGui::IsItemHovered();
            if (ImGui::IsItemActivated()) d.front[s] = i;
            if (ImGui::IsItemDeactivated() && d.node[i] != 0) d.focusNext[i] = true;
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0)) {
                ImVec2 m = io.MousePos;
                bool out = m.y < n.y - th * 0.5f || m.y > n.y + th * 1.5f || m.x < n.x || m.x > nmax.x;
                if (out) {
                    DockRect wr = windowRect(d, s);
                    float grabX = std::clamp(io.MouseClickedPos[0].x - x, 8.0f, 120.0f);
                    d.node[i] = 0;
                    d.tearOut[i] = true;
                    d.tearPos[i] = ImVec2(m.x - grabX, m.y - th * 0.5f);
                    d.tearSize[i] = ImVec2(std::max(wr.w, 200.0f), std::clamp(wr.h, 160.0f, d.areaH * 0.6f));
                    d.focusNext[i] = true;
                }
            }
            bool closeHovered = false;
            if (closable) {
                ImGui::SetCursorScreenPos(ImVec2(x + labelW, n.y));
                if (ImGui::InvisibleButton("##close", ImVec2(closeW, th))) *showFlag(a, i) = false;
                closeHovered = ImGui::IsItemHovered();
            }
            ImGui::PopID();

            ImGuiCol bg = front ? ImGuiCol_TabActive : hovered ? ImGuiCol_TabHovered : ImGuiCol_Tab;
            dl->AddRectFilled(tmin, tmax, ImGui::GetColorU32(bg));
            if (front) dl->AddLine(tmin, ImVec2(tmax.x, tmin.y), ImGui::GetColorU32(ImGuiCol_CheckMark));
            dl->AddText(ImVec2(x + st.FramePadding.x, n.y + st.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text),
                        kPanelNames[i]);
            if (closable) {
                ImVec2 c(x + labelW + closeW * 0.5f, n.y + th * 0.5f);
                float r = th * 0.2f;
                ImU32 col = ImGui::GetColorU32(closeHovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
                dl->AddLine(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), col);
                dl->AddLine(ImVec2(c.x - r, c.y + r), ImVec2(c.x + r, c.y - r), col);
            }
            x = tmax.x + 1;
        }
        dl->PopClipRect();
    }
}

// Dragging the boundary between the left column and the middle, or between the
// middle and the right column. The host lies behind the docked windows, so the
// grab zone is tested by hand and claimed with an active id before they see it.
void handleSplitters(App& a) {
    DockState& d = a.dock;
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* host = ImGui::GetCurrentWindow();
    const ImGuiID ids[2] = {ImGui::GetID("##splitL"), ImGui::GetID("##splitR")};
    const DockRect& L = d.rects.slot[kSlotLeft];
    const DockRect& R = d.rects.slot[kSlotRight];
    const float bx[2] = {L.x + L.w, R.x};

    if (d.splitDrag >= 0) {
        ImGui::KeepAliveID(ids[d.splitDrag]);
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (!io.MouseDown[0] || g.ActiveId != ids[d.splitDrag]) {
            if (g.ActiveId == ids[d.splitDrag]) ImGui::ClearActiveID();
            d.splitDrag = -1;
            return;
        }
        float mx = io.MousePos.x;
        if (d.splitDrag == 0) {
            d.leftW = std::max(1.0f, mx - d.areaX);
        } else {
            if (d.leftW <= 0) d.leftW = L.w;  // keep the left column where it is
            d.rightW = std::max(1.0f, d.areaX + d.areaW - mx);
        }
        layoutArea(a);
        return;
    }

    if (g.ActiveId != 0 || ImGui::IsAnyItemHovered() || !ImGui::IsMousePosValid()) return;
    ImGuiWindow* hov = g.HoveredWindow ? g.HoveredWindow->RootWindow : nullptr;
    bool overDock = hov == host || (windowIndex(hov) >= 0 && panelDocked(a, windowIndex(hov)));
    if (!overDock) return;
    ImVec2 m = io.MousePos;
    if (m.y < d.areaY || m.y >= d.areaY + d.areaH) return;
    for (int k = 0; k < 2; ++k) {
        if (std::abs(m.x - bx[k]) > kSplitGrab) continue;
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsMouseClicked(0)) {
            ImGui::SetActiveID(ids[k], host);
            d.splitDrag = k;
        }
        return;
    }
}

// A floating panel dragged by its title onto a tab strip (or onto an empty
// node) is docked there when released.
void handlePanelDrop(App& a) {
    DockState& d = a.dock;
    ImGuiContext& g = *GImGui;
    int moving = g.MovingWindow ? windowIndex(g.MovingWindow) : -1;
    if (moving >= 0 && moving <= kPanelPianoRoll && d.node[moving] == 0) {
        d.movingPanel = moving;
        d.dropSlot = -1;
        ImVec2 m = ImGui::GetIO().MousePos;
        for (int s = 0; s < kSlotCount && d.dropSlot < 0; ++s)
            if (tabbedSlot(s) && dropTarget(a, s).contains(m.x, m.y)) d.dropSlot = s;
        if (d.dropSlot >= 0) {
            DockRect t = d.rects.slot[d.dropSlot];
            if (t.h <= 0) t = dropTarget(a, d.dropSlot);
            ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(t.x, t.y), ImVec2(t.x + t.w, t.y + t.h),
                                                          (palette()[kPalAccent] & 0x00FFFFFF) | 0x40000000);
        }
        return;
    }
    if (d.movingPanel >= 0 && d.dropSlot >= 0 && ImGui::IsMouseReleased(0)) {
        dockPanel(a, d.movingPanel, slotId(a, d.dropSlot));
        d.focusNext[d.movingPanel] = true;
    }
    d.movingPanel = -1;
    d.dropSlot = -1;
}

}  // namespace

bool panelShown(const App& app, int i) {
    if (i >= 0 && i < 4) return app.dock.panelVisible[i];
    if (i == kPanelPianoRoll) return app.pianoRoll.open;
    return i >= kPanelTopBar && i < kDockWindowCount;
}

ImGuiID homeDock(const App& app, int index) {
    if (index == kPanelSamples || index == kPanelPatterns) return app.dock.dockLeft;
    if (index == kPanelInspector || index == kPanelFx) return app.dock.dockRight;
    if (index == kPanelPianoRoll) return app.dock.dockBottomSpare;
    return 0;
}

bool panelDocked(const App& app, int index) {
    return index >= 0 && index < kDockWindowCount && slotOf(app, app.dock.node[index]) >= 0;
}

void dockPanel(App& app, int index, ImGuiID node) {
    int s = slotOf(app, node);
    if (index < 0 || index >= kDockWindowCount || s < 0 || app.dock.node[index] == node) return;
    app.dock.node[index] = node;
    app.dock.sendBack[index] = true;
    app.dock.front[s] = index;
}

void buildDocks(App& app, ImGuiID dockspace) {
    app.dock.dockspaceId = dockspace;
    if (app.dock.areaW <= 0 || app.dock.areaH <= 0) {  // not yet measured by the host
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        app.dock.areaX = vp->WorkPos.x;
        app.dock.areaY = vp->WorkPos.y;
        app.dock.areaW = vp->WorkSize.x;
        app.dock.areaH = vp->WorkSize.y;
    }
    app.dock.dockLeft = ImHashStr("DorvLeft", 0, dockspace);
    app.dock.dockRight = ImHashStr("DorvRight", 0, dockspace);
    app.dock.dockBottomSpare = ImHashStr("DorvBottomSpare", 0, dockspace);
    app.dock.dockBottomBar = ImHashStr("DorvBottomBar", 0, dockspace);
    app.dock.dockTop = ImHashStr("DorvTop", 0, dockspace);
    app.dock.dockCenter = ImHashStr("DorvCenter", 0, dockspace);

    // The first layout of a run keeps the remembered left column; a re-layout
    // goes back to the proportions.
    app.dock.leftW = (!app.dock.docksBuilt && app.dock.panelsWLoaded) ? app.dock.panelsW : 0;
    app.dock.rightW = 0;

    app.dock.node[kPanelTopBar] = app.dock.dockTop;
    app.dock.node[kPanelArrangement] = app.dock.dockCenter;
    app.dock.node[kPanelBottom] = app.dock.dockBottomBar;
    // ImGui puts a new window that never comes to the front behind every other
    // one, the host included; sending these back puts the host behind them.
    for (int i : {kPanelTopBar, kPanelArrangement, kPanelBottom}) app.dock.sendBack[i] = true;
    for (int i = 0; i <= kPanelPianoRoll; ++i) {
        if (!panelShown(app, i)) continue;  // hidden panels are left out and keep their state
        if (app.dock.node[i] != homeDock(app, i)) app.dock.sendBack[i] = true;
        app.dock.node[i] = homeDock(app, i);
    }
    app.dock.spareInUse = spareOccupied(app);
    layoutArea(app);
    for (int s = 0; s < kSlotCount; ++s) app.dock.front[s] = -1;
    for (int i = 0; i < kDockWindowCount; ++i) {
        int s = slotOf(app, app.dock.node[i]);
        if (s >= 0 && app.dock.front[s] < 0 && panelShown(app, i)) app.dock.front[s] = i;
    }
}

void drawGod(App& app) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_MenuBar |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin(kHostName, nullptr, flags);
    ImGui::PopStyleVar(3);
    if (ImGui::BeginMenuBar()) {
        drawMainMenu(app);
        ImGui::EndMenuBar();
    }

    app.dock.dockspaceId = ImGui::GetID("DorvDock");
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    bool resized = p.x != app.dock.areaX || p.y != app.dock.areaY || avail.x != app.dock.areaW || avail.y != app.dock.areaH;
    app.dock.areaX = p.x;
    app.dock.areaY = p.y;
    app.dock.areaW = avail.x;
    app.dock.areaH = avail.y;
    if (!app.dock.docksBuilt || app.dock.dockRebuild) {
        buildDocks(app, app.dock.dockspaceId);
        app.dock.docksBuilt = true;
        app.dock.dockRebuild = false;
    } else if (resized || spareOccupied(app) != app.dock.spareInUse) {
        app.dock.spareInUse = spareOccupied(app);  // the bottom node opens or folds away
        layoutArea(app);
    }

    handleSplitters(app);
    updateFronts(app);
    drawNodes(app);
    handlePanelDrop(app);
    ImGui::End();
}

void preparePanel(App& app, int index, ImGuiWindowFlags flags) {
    if (index < 0 || index >= kDockWindowCount || !panelShown(app, index)) return;
    const char* name = kPanelNames[index];
    bool focus = false;

    if (index <= kPanelPianoRoll && app.dock.panelFocusPending[index]) {
        app.dock.panelFocusPending[index] = false;
        if (app.dock.panelFloating[index]) {
            app.dock.node[index] = 0;
            if (app.dock.panelSavedPos[index].x > -100000) ImGui::SetNextWindowPos(app.dock.panelSavedPos[index], ImGuiCond_Always);
        } else if (ImGuiID home = homeDock(app, index)) {
            if (slotOf(app, home) >= 0) {
                dockPanel(app, index, home);
            } else {
                app.dock.dockRebuild = true;  // the node is gone: the next frame lays everything out again
            }
        }
        focus = true;
    }
    if (app.dock.focusNext[index]) {
        app.dock.focusNext[index] = false;
        focus = true;
    }

    // A tear-out only counts while the panel still floats (a panel kept in its
    // node by dockPanel is back there already).
    bool tear = app.dock.tearOut[index];
    app.dock.tearOut[index] = false;

    ImGuiWindow* existing = ImGui::FindWindowByName(name);
    int s = slotOf(app, app.dock.node[index]);
    bool back = false;
    if (s >= 0) {
        if (focus) app.dock.front[s] = index;
        back = tabbedSlot(s) && app.dock.front[s] != index;
        DockRect r = windowRect(app.dock, s);
        ImGui::SetNextWindowPos(ImVec2(r.x, r.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(std::max(r.w, 1.0f), std::max(r.h, 1.0f)), ImGuiCond_Always);
        flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    } else if (tear) {
        ImGui::SetNextWindowPos(app.dock.tearPos[index], ImGuiCond_Always);
        ImGui::SetNextWindowSize(app.dock.tearSize[index], ImGuiCond_Always);
    }
    // A tab behind the front one is hidden (Begin then returns false). ImGui
    // counts the hidden frames down before it tests them, hence 2.
    if (existing) {
        if (back) existing->HiddenFramesCanSkipItems = 2;
        else if (app.dock.hidByUs[index]) existing->HiddenFramesCanSkipItems = 0;
    }
    app.dock.hidByUs[index] = back;
    if (focus) ImGui::SetNextWindowFocus();

    ImGui::Begin(name, s >= 0 ? nullptr : showFlag(app, index), flags);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (back) w->Hidden = true;  // also on the window's very first frame
    // A docked panel stays above the host, whose node backgrounds would cover it.
    if (s >= 0)
        if (ImGuiWindow* host = ImGui::FindWindowByName(kHostName))
            if (ImGui::FindWindowDisplayIndex(host) > ImGui::FindWindowDisplayIndex(w)) ImGui::BringWindowToDisplayBack(host);
    if (app.dock.sendBack[index]) {
        app.dock.sendBack[index] = false;
        ImGui::BringWindowToDisplayBack(w);
        if (ImGuiWindow* host = ImGui::FindWindowByName(kHostName)) ImGui::BringWindowToDisplayBack(host);
    }
    if (tear && s < 0) {
        if (ImGui::GetIO().MouseDown[0]) {  // keep dragging the torn-out window with the pointer
            ImGui::StartMouseMovingWindow(w);
            ImVec2 m = ImGui::GetIO().MousePos;
            GImGui->ActiveIdClickOffset = ImVec2(m.x - w->Pos.x, m.y - w->Pos.y);
        }
    }
    ImVec2 pos = w->Pos;
    ImGui::End();

    if (index <= kPanelPianoRoll) {
        app.dock.panelFloating[index] = s < 0;
        if (s < 0) app.dock.panelSavedPos[index] = pos;
    }
}

}  // namespace qd
