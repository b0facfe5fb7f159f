// Nothing is cut off at the documented window size or at a small one: with the
// program's own font, the top bar and the transport bar keep every item inside
// their windows (with the piano roll docked under them and without it), the
// inspector's knobs stay inside its column, the piano roll's toolbar wraps
// inside its node and no panel overlaps another, the samples panel shows a
// short name whole, the FX rack keeps its items inside, and every dialog lies
// inside the display with its content inside the dialog.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/drawn_text.h"
#include "support/project_builders.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "ui/common/dock.h"
#include "view/dock_layout.h"

using namespace qd;

namespace {

const ImVec2 kSizes[] = {{1280, 820}, {1024, 640}};

struct FitRig {
    qdtest::TempHome home;
    qdtest::UiHarness ui;
    App app;
    ImVec2 size;
    explicit FitRig(ImVec2 s, bool pianoRoll = false) : ui(s.x, s.y), size(s) {
        ui.useProgramLook();
        app.addDefaultTracks();
        addMidiTrack(app, "Synth");
        app.pianoRoll.open = pianoRoll;  // docked under the transport bar when open
        ui.mouseMove(-1, -1);
    }
    void frames(int n) { ui.frames(app, n); }

    std::string where() const { return std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)); }

    // The shown top-level windows of the dock (panels and bars) do not overlap.
    void expectNoOverlap() {
        std::vector<ImGuiWindow*> shown;
        for (int i = 0; i < kDockWindowCount; ++i)
            if (ImGuiWindow* w = ImGui::FindWindowByName(kPanelNames[i]); w && w->Active && !w->Hidden)
                shown.push_back(w);
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const ImRect a = shown[i]->Rect(), b = shown[j]->Rect();
                EXPECT_FALSE(a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y)
                    << shown[i]->Name << " overlaps " << shown[j]->Name << " at " << where();
            }
    }

    // The window lies inside the display and its items inside its work area; only
    // a panel that may scroll may be taller than it.
    void expectInside(const char* name, bool mayScroll = false) {
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        ASSERT_NE(w, nullptr) << name << " at " << where();
        ASSERT_TRUE(w->Active || w->WasActive) << name << " at " << where();
        EXPECT_GE(w->Pos.x, 0.0f) << name << " at " << where();
        EXPECT_GE(w->Pos.y, 0.0f) << name << " at " << where();
        EXPECT_LE(w->Pos.x + w->Size.x, size.x + 0.5f) << name << " at " << where();
        EXPECT_LE(w->Pos.y + w->Size.y, size.y + 0.5f) << name << " at " << where();
        EXPECT_LE(w->DC.CursorMaxPos.x, w->WorkRect.Max.x + 0.5f) << name << " at " << where();
        if (!mayScroll) {
            EXPECT_LE(w->ScrollMax.y, 0.0f) << name << " scrolls at " << where();
            EXPECT_LE(w->DC.CursorMaxPos.y, w->WorkRect.Max.y + 0.5f) << name << " at " << where();
        }
    }
};

}  // namespace

TEST(WindowFit, BarsAndInspectorKeepEveryItemInside) {
    for (ImVec2 s : kSizes) {
        for (bool pianoRoll : {false, true}) {
            SCOPED_TRACE(pianoRoll ? "with the piano roll" : "without the piano roll");
            FitRig r(s, pianoRoll);
            r.frames(4);
            r.expectInside("TOPBAR");
            r.expectInside("BOTTOM");
            r.expectInside("TRACK INSPECTOR", true);
            r.expectNoOverlap();
        }
    }
}

// The piano roll docked in the bottom node: the middle column's width, under the
// transport bar down to the window's bottom; its toolbar wraps inside the
// window and the grid below it keeps a usable number of rows (the automation
// lane only where the grid keeps eight rows beside it).
TEST(WindowFit, DockedPianoRollKeepsItsToolbarAndGridInside) {
    for (ImVec2 s : kSizes) {
        FitRig r(s, true);
        r.frames(4);
        ASSERT_TRUE(panelDocked(r.app, kPanelPianoRoll)) << r.where();
        r.expectNoOverlap();
        const ImGuiWindow* roll = ImGui::FindWindowByName("PIANO ROLL");
        const ImGuiWindow* arr = ImGui::FindWindowByName("ARRANGEMENT");
        const ImGuiWindow* bar = ImGui::FindWindowByName("BOTTOM");
        ASSERT_TRUE(roll && arr && bar);
        EXPECT_FLOAT_EQ(roll->Pos.x, arr->Pos.x) << r.where();
        EXPECT_FLOAT_EQ(roll->Size.x, arr->Size.x) << r.where();
        EXPECT_GE(roll->Pos.y, bar->Pos.y + bar->Size.y) << r.where();
        EXPECT_FLOAT_EQ(roll->Pos.y + roll->Size.y, s.y) << r.where();
        const PianoRollGeometry& g = r.app.pianoRoll.geo;
        ASSERT_TRUE(g.valid) << r.where();
        EXPECT_GE(g.gridBottom - g.gridTop, 8 * kPianoRowH) << r.where();
        EXPECT_EQ(g.autoLane, s.y >= 820) << r.where();
        // Every text of the toolbar (the canvas below it is drawn edge to edge)
        // lies inside the window's work area, its last line above the ruler.
        bool count = false;
        for (const qdtest::DrawnLine& l : qdtest::drawnLines("PIANO ROLL")) {
            if (l.bottom > g.rulerTop) continue;
            EXPECT_LE(l.right, roll->WorkRect.Max.x + 0.5f) << l.text << " at " << r.where();
            count = count || l.text.find("notes") != std::string::npos;
        }
        EXPECT_TRUE(count) << "the note count is not above the ruler at " << r.where();
    }
}

// Short sample names show whole as "<name>.<id>" in the default column at
// 1280 x 820 (the narrower column at 1024 x 640 has room for fewer characters).
TEST(WindowFit, SamplesPanelShowsShortNamesWhole) {
    for (ImVec2 s : {kSizes[0]}) {
        FitRig r(s);
        for (const char* name : {"high", "noise"}) qdtest::addSample(r.app, name, 1.0);
        r.frames(4);
        r.expectInside("SAMPLES", true);
        const std::string list = qdtest::findWindowName("SAMPLES/SmpList");
        ASSERT_NE(list, "") << r.where();
        for (const char* name : {"high.", "noise."}) {
            bool whole = false;
            for (const qdtest::DrawnLine& l : qdtest::drawnLines(list.c_str()))
                if (l.text.rfind(name, 0) == 0) whole = l.text.find("...") == std::string::npos;
            EXPECT_TRUE(whole) << name << " at " << r.where();
        }
    }
}

TEST(WindowFit, FxRackKeepsItsItemsInside) {
    for (ImVec2 s : kSizes) {
        FitRig r(s);
        r.app.dock.panelVisible[kPanelFx] = true;
        r.app.dock.panelFocusPending[kPanelFx] = true;
        r.frames(4);
        r.expectInside("FX RACK", true);
    }
}

TEST(WindowFit, PatternsPanelKeepsItsTextInsideTheColumn) {
    for (ImVec2 s : kSizes) {
        FitRig r(s);
        r.app.selectedMidiTrack = r.app.project.tracks.back().id;  // the drum grid shows
        r.app.dock.panelFocusPending[kPanelPatterns] = true;               // in front of SAMPLES
        r.frames(4);
        r.expectInside("PATTERNS", true);
    }
}

TEST(WindowFit, EveryDialogFitsTheDisplay) {
    struct Dialog {
        const char* window;
        std::function<void(App&)> open;
    };
    const Dialog dialogs[] = {
        {"About Vandrel", [](App& a) { a.dialogs.aboutOpen = true; }},
        {"Keyboard Shortcuts", [](App& a) { a.dialogs.shortcutsOpen = true; }},
        {"Export Mixdown", [](App& a) { a.exportJob.dialogOpen = true; }},
        {"Export Mixdown",
         [](App& a) {
             a.exportJob.settings.format = 4;  // the music video adds its cover rows
             a.exportJob.dialogOpen = true;
         }},
        {"Export Mixdown", [](App& a) { a.openFileDialog(true, "Export Mixdown", "*.wav", "/"); }},
        {"Open Project", [](App& a) { a.openFileDialog(false, "Open Project", "*.*", "/"); }},
        {"Unsaved Changes", [](App& a) { a.unsaved.guardPopupPending = true; }},
        {"Unsaved Work Found",
         [](App& a) {
             a.recovery.offerTime = "2026-01-01 12:00";
             a.recovery.popupPending = true;
         }},
    };
    for (ImVec2 s : kSizes) {
        for (const Dialog& d : dialogs) {
            FitRig r(s);
            r.frames(2);
            d.open(r.app);
            r.frames(4);
            r.expectInside(d.window);
        }
    }
}
