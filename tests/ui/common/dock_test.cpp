// The dock layer driven frame by frame: tabs, tearing out, hiding and showing
// panels, re-layout and the column boundaries.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "ui/common/dock.h"
#include "support/frame_rig.h"

using namespace qd;

namespace {

// Stand-ins for the real panels: each follows the panel pattern of dock_layout.h
// and records whether its Begin said the contents are visible.
struct DockRig {
    App app;
    bool drawn[5] = {};
    bool pinPatterns = false;  // PATTERNS asks to stay in the left column
    qdtest::FrameRig rig{[this] { drawPanels(); }};
    qdtest::UiHarness& ui = rig.ui;

    void drawPanels() {
        drawGod(app);
        for (int i = 0; i < 5; ++i) {
            bool* show = i < 4 ? &app.dock.panelVisible[i] : &app.pianoRoll.open;
            drawn[i] = false;
            if (!*show) continue;
            if (pinPatterns && i == kPanelPatterns) dockPanel(app, i, app.dock.dockLeft);
            preparePanel(app, i);
            if (ImGui::Begin(kPanelNames[i], show)) {
                drawn[i] = true;
                ImGui::Text("contents");
            }
            ImGui::End();
        }
    }
    void frame() { rig.frame(); }
    void frames(int n) { rig.frames(n); }
    ImGuiWindow* win(int i) { return ImGui::FindWindowByName(kPanelNames[i]); }
    const DockRect& node(int slot) { return app.dock.rects.slot[slot]; }
    // Centre of the label of panel i's tab in the strip of `slot` (tabs are laid out in index order).
    ImVec2 tabCentre(int i, int slot) {
        const DockRect& n = node(slot);
        float x = n.x;
        for (int j = 0; j < i; ++j)
            if (panelShown(app, j) && app.dock.node[j] == app.dock.node[i]) {
                float w = ImGui::CalcTextSize(kPanelNames[j]).x + ImGui::GetStyle().FramePadding.x * 2;
                if (app.dock.front[slot] == j) w += ImGui::GetFrameHeight();
                x += w + 1;
            }
        return ImVec2(x + 6, n.y + ImGui::GetFrameHeight() * 0.5f);
    }
    void drag(ImVec2 from, ImVec2 to) { rig.drag(from, to); }
    bool focused(int i) {
        ImGuiWindow* nav = GImGui->NavWindow;
        return nav && nav->RootWindow == win(i);
    }
};

void expectInNode(DockRig& r, int i, int slot) {
    ImGuiWindow* w = r.win(i);
    ASSERT_NE(w, nullptr);
    const DockRect& n = r.node(slot);
    float tab = ImGui::GetFrameHeight();
    EXPECT_FLOAT_EQ(w->Pos.x, n.x) << kPanelNames[i];
    EXPECT_FLOAT_EQ(w->Pos.y, n.y + tab) << kPanelNames[i];
    EXPECT_FLOAT_EQ(w->Size.x, n.w) << kPanelNames[i];
    EXPECT_FLOAT_EQ(w->Size.y, n.h - tab) << kPanelNames[i];
    EXPECT_FALSE(r.app.dock.panelFloating[i]) << kPanelNames[i];
}

}  // namespace

TEST(DockPanels, FirstFrameDocksEveryVisiblePanelAtHome) {
    DockRig r;
    r.app.pianoRoll.open = true;  // as on a project with a MIDI track
    r.frames(2);
    EXPECT_TRUE(r.app.dock.docksBuilt);
    EXPECT_NE(r.app.dock.dockLeft, 0u);
    EXPECT_EQ(homeDock(r.app, kPanelSamples), r.app.dock.dockLeft);
    EXPECT_EQ(homeDock(r.app, kPanelFx), r.app.dock.dockRight);
    EXPECT_EQ(homeDock(r.app, kPanelPianoRoll), r.app.dock.dockBottomSpare);
    expectInNode(r, kPanelSamples, kSlotLeft);
    expectInNode(r, kPanelPatterns, kSlotLeft);
    expectInNode(r, kPanelInspector, kSlotRight);
    expectInNode(r, kPanelPianoRoll, kSlotBottomSpare);  // under the transport bar, with room
    // Two panels share the left node: only the front tab shows its contents.
    EXPECT_TRUE(r.drawn[kPanelSamples]);
    EXPECT_FALSE(r.drawn[kPanelPatterns]);
    EXPECT_TRUE(r.drawn[kPanelInspector]);
    EXPECT_TRUE(r.drawn[kPanelPianoRoll]);
    EXPECT_GT(r.node(kSlotBottomSpare).h, r.node(kSlotCenter).h);
    EXPECT_EQ(r.win(kPanelFx), nullptr);  // hidden at start
}

TEST(DockPanels, TurningFxRackOnJoinsTheInspectorAsAFocusedTab) {
    DockRig r;
    r.frames(3);
    r.app.dock.panelVisible[kPanelFx] = true;
    r.app.dock.panelFocusPending[kPanelFx] = true;
    r.frames(2);
    EXPECT_EQ(r.app.dock.node[kPanelFx], r.app.dock.dockRight);
    expectInNode(r, kPanelFx, kSlotRight);
    EXPECT_TRUE(r.drawn[kPanelFx]);
    EXPECT_FALSE(r.drawn[kPanelInspector]);  // behind the new tab
    EXPECT_TRUE(r.focused(kPanelFx));
    EXPECT_FALSE(r.app.dock.panelFocusPending[kPanelFx]);

    // Clicking the inspector's tab brings it back to the front.
    ImVec2 t = r.tabCentre(kPanelInspector, kSlotRight);
    r.ui.mouseMove(t.x, t.y);
    r.frame();
    r.ui.mouseDown();
    r.frame();
    r.ui.mouseUp();
    r.frames(2);
    EXPECT_TRUE(r.drawn[kPanelInspector]);
    EXPECT_FALSE(r.drawn[kPanelFx]);
    EXPECT_TRUE(r.focused(kPanelInspector));
}

TEST(DockPanels, TornOutPanelReturnsToItsFloatingPlaceWithFocus) {
    DockRig r;
    r.frames(3);
    r.drag(r.tabCentre(kPanelSamples, kSlotLeft), ImVec2(640, 420));
    ASSERT_FALSE(panelDocked(r.app, kPanelSamples));
    EXPECT_TRUE(r.app.dock.panelFloating[kPanelSamples]);
    ImVec2 placed = r.win(kPanelSamples)->Pos;
    EXPECT_GT(placed.x, r.node(kSlotLeft).w);  // followed the pointer out of the column
    EXPECT_FLOAT_EQ(r.app.dock.panelSavedPos[kPanelSamples].x, placed.x);
    EXPECT_FLOAT_EQ(r.app.dock.panelSavedPos[kPanelSamples].y, placed.y);
    EXPECT_TRUE(r.drawn[kPanelPatterns]);  // the left node now shows the other tab

    // Hide it, focus something else, show it again as the top bar does.
    r.app.dock.panelVisible[kPanelSamples] = false;
    r.frames(2);
    ImGui::SetWindowFocus(kPanelNames[kPanelInspector]);
    r.frames(1);
    r.app.dock.panelVisible[kPanelSamples] = true;
    r.app.dock.panelFocusPending[kPanelSamples] = true;
    r.frames(2);
    EXPECT_TRUE(r.app.dock.panelFloating[kPanelSamples]);
    EXPECT_FLOAT_EQ(r.win(kPanelSamples)->Pos.x, placed.x);
    EXPECT_FLOAT_EQ(r.win(kPanelSamples)->Pos.y, placed.y);
    EXPECT_TRUE(r.focused(kPanelSamples));

    // RELAYOUT docks it back into its home node.
    r.app.dock.dockRebuild = true;
    r.frames(2);
    EXPECT_FALSE(r.app.dock.dockRebuild);
    expectInNode(r, kPanelSamples, kSlotLeft);
}

TEST(DockPanels, HiddenPanelsStayOutOfTheRebuiltLayout) {
    DockRig r;
    r.frames(3);
    // The inspector floats and is hidden; PATTERNS is hidden while docked.
    r.drag(r.tabCentre(kPanelInspector, kSlotRight), ImVec2(500, 300));
    ASSERT_TRUE(r.app.dock.panelFloating[kPanelInspector]);
    ImVec2 floatPos = r.win(kPanelInspector)->Pos;
    r.app.dock.panelVisible[kPanelInspector] = false;
    r.app.dock.panelVisible[kPanelPatterns] = false;
    r.frames(1);
    r.app.dock.dockRebuild = true;
    r.frames(2);
    EXPECT_EQ(r.app.dock.front[kSlotLeft], kPanelSamples);
    EXPECT_EQ(r.app.dock.front[kSlotRight], -1);  // nothing visible in the right node
    EXPECT_FALSE(panelDocked(r.app, kPanelInspector));
    EXPECT_FALSE(r.win(kPanelPatterns)->Active);
    EXPECT_FALSE(r.win(kPanelInspector)->Active);

    // Shown again: the docked one comes back home as a focused tab, the
    // floating one to where it floated.
    r.app.dock.panelVisible[kPanelPatterns] = true;
    r.app.dock.panelFocusPending[kPanelPatterns] = true;
    r.frames(2);
    expectInNode(r, kPanelPatterns, kSlotLeft);
    EXPECT_TRUE(r.drawn[kPanelPatterns]);
    EXPECT_FALSE(r.drawn[kPanelSamples]);
    r.app.dock.panelVisible[kPanelInspector] = true;
    r.app.dock.panelFocusPending[kPanelInspector] = true;
    r.frames(2);
    EXPECT_TRUE(r.app.dock.panelFloating[kPanelInspector]);
    EXPECT_FLOAT_EQ(r.win(kPanelInspector)->Pos.x, floatPos.x);
    EXPECT_TRUE(r.focused(kPanelInspector));
}

TEST(DockPanels, FloatingPanelDroppedOnATabStripDocksThere) {
    DockRig r;
    r.frames(3);
    r.drag(r.tabCentre(kPanelPatterns, kSlotLeft), ImVec2(600, 400));
    ASSERT_FALSE(panelDocked(r.app, kPanelPatterns));
    // Drag the floating window by its title bar onto the right node's strip.
    ImGuiWindow* w = r.win(kPanelPatterns);
    ImVec2 title(w->Pos.x + 30, w->Pos.y + w->TitleBarHeight() * 0.5f);
    const DockRect& right = r.node(kSlotRight);
    r.drag(title, ImVec2(right.x + right.w - 20, right.y + 5));
    EXPECT_EQ(r.app.dock.node[kPanelPatterns], r.app.dock.dockRight);
    expectInNode(r, kPanelPatterns, kSlotRight);
    EXPECT_TRUE(r.drawn[kPanelPatterns]);
}

TEST(DockPanels, DraggingTheLeftBoundaryResizesTheColumnAndPanelsW) {
    DockRig r;
    r.frames(3);
    const DockRect left = r.node(kSlotLeft);
    float y = left.y + left.h * 0.5f;
    r.drag(ImVec2(left.x + left.w, y), ImVec2(left.x + left.w + 60, y));
    EXPECT_FLOAT_EQ(r.node(kSlotLeft).w, left.w + 60);
    EXPECT_FLOAT_EQ(r.app.dock.panelsW, left.w + 60);
    EXPECT_FLOAT_EQ(r.win(kPanelSamples)->Size.x, left.w + 60);
    EXPECT_FLOAT_EQ(r.node(kSlotCenter).x, left.x + left.w + 60);

    // The right boundary moves the right column only.
    const DockRect right = r.node(kSlotRight);
    r.drag(ImVec2(right.x, y), ImVec2(right.x - 40, y));
    EXPECT_FLOAT_EQ(r.node(kSlotRight).w, right.w + 40);
    EXPECT_FLOAT_EQ(r.node(kSlotLeft).w, left.w + 60);
    EXPECT_TRUE(panelDocked(r.app, kPanelSamples));  // no tab was torn out by the drags
}

TEST(DockPanels, RememberedLeftWidthIsUsedOnTheFirstLayoutOnly) {
    DockRig r;
    r.app.dock.panelsW = 300;
    r.app.dock.panelsWLoaded = true;
    r.frames(2);
    EXPECT_FLOAT_EQ(r.node(kSlotLeft).w, 300);
    r.app.dock.dockRebuild = true;
    r.frames(2);
    EXPECT_FLOAT_EQ(r.node(kSlotLeft).w, 204);  // 0.16 of 1280
    EXPECT_FLOAT_EQ(r.app.dock.panelsW, 204);
}

TEST(DockPanels, TabCloseBoxHidesThePanel) {
    DockRig r;
    r.frames(3);
    ImVec2 t = r.tabCentre(kPanelSamples, kSlotLeft);
    float labelW = ImGui::CalcTextSize("SAMPLES").x + ImGui::GetStyle().FramePadding.x * 2;
    r.drag(ImVec2(t.x - 6 + labelW + ImGui::GetFrameHeight() * 0.5f, t.y),
           ImVec2(t.x - 6 + labelW + ImGui::GetFrameHeight() * 0.5f, t.y));
    EXPECT_FALSE(r.app.dock.panelVisible[kPanelSamples]);
    EXPECT_TRUE(r.drawn[kPanelPatterns]);
}

TEST(DockPanels, PanelKeptInItsNodeCannotBeTornOut) {
    DockRig r;
    r.pinPatterns = true;
    r.frames(3);
    r.drag(r.tabCentre(kPanelPatterns, kSlotLeft), ImVec2(600, 400));
    expectInNode(r, kPanelPatterns, kSlotLeft);
    EXPECT_TRUE(r.drawn[kPanelPatterns]);
    EXPECT_EQ(GImGui->MovingWindow, nullptr);
}

// The piano roll's home is the bottom node: closed, the node folds away and the
// arrangement takes its room; torn out it floats, and the node folds too; its
// title dragged onto the band at the bottom of the middle column docks it home.
TEST(DockPanels, BottomNodeFoldsWithoutThePianoRollAndTakesItBack) {
    DockRig r;
    r.app.pianoRoll.open = true;
    r.frames(3);
    const float centreWithRoll = r.node(kSlotCenter).h;
    ASSERT_GT(r.node(kSlotBottomSpare).h, 0);

    // The tab's close box.
    ImVec2 t = r.tabCentre(kPanelPianoRoll, kSlotBottomSpare);
    float labelW = ImGui::CalcTextSize("PIANO ROLL").x + ImGui::GetStyle().FramePadding.x * 2;
    ImVec2 close(t.x - 6 + labelW + ImGui::GetFrameHeight() * 0.5f, t.y);
    r.drag(close, close);
    EXPECT_FALSE(r.app.pianoRoll.open);
    r.frames(1);
    EXPECT_FLOAT_EQ(r.node(kSlotBottomSpare).h, 0);
    EXPECT_GT(r.node(kSlotCenter).h, centreWithRoll + 300);

    // Shown again: back in its node, which opens again.
    r.app.pianoRoll.open = true;
    r.app.dock.panelFocusPending[kPanelPianoRoll] = true;
    r.frames(2);
    expectInNode(r, kPanelPianoRoll, kSlotBottomSpare);
    EXPECT_FLOAT_EQ(r.node(kSlotCenter).h, centreWithRoll);

    // Torn out by its tab: it floats and the node folds.
    r.drag(r.tabCentre(kPanelPianoRoll, kSlotBottomSpare), ImVec2(600, 200));
    r.frames(1);
    ASSERT_TRUE(r.app.dock.panelFloating[kPanelPianoRoll]);
    EXPECT_FLOAT_EQ(r.node(kSlotBottomSpare).h, 0);
    EXPECT_TRUE(r.drawn[kPanelPianoRoll]);

    // Its title dropped near the bottom of the middle column docks it there.
    ImGuiWindow* w = r.win(kPanelPianoRoll);
    ImVec2 title(w->Pos.x + 30, w->Pos.y + w->TitleBarHeight() * 0.5f);
    const DockRect& bar = r.node(kSlotBottomBar);
    r.drag(title, ImVec2(bar.x + bar.w * 0.5f, bar.y + bar.h - 10));
    r.frames(1);
    expectInNode(r, kPanelPianoRoll, kSlotBottomSpare);
    EXPECT_FLOAT_EQ(r.node(kSlotCenter).h, centreWithRoll);
}
