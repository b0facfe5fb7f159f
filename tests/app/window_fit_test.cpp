// Nothing is cut off at the documented window size or at a small one: with the
// program's own font, the top bar and the transport bar keep every item inside
// their windows, the inspector's knobs stay inside its column, and every dialog
// lies inside the display with its content inside the dialog.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "view/dock_layout.h"

using namespace qd;

namespace {

const ImVec2 kSizes[] = {{1280, 820}, {1024, 640}};

struct FitRig {
    qdtest::TempHome home;
    qdtest::UiHarness ui;
    App app;
    ImVec2 size;
    explicit FitRig(ImVec2 s) : ui(s.x, s.y), size(s) {
        ui.useProgramLook();
        app.addDefaultTracks();
        addMidiTrack(app, "Synth");
        app.pianoRoll.open = false;
        ui.mouseMove(-1, -1);
    }
    void frames(int n) { ui.frames(app, n); }

    std::string where() const { return std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)); }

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
        FitRig r(s);
        r.frames(4);
        r.expectInside("TOPBAR");
        r.expectInside("BOTTOM");
        r.expectInside("TRACK INSPECTOR", true);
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
