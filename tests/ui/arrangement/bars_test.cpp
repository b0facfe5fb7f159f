// The top bar, tool strip and transport bar: their rules as tables, and their
// buttons clicked in real frames of the application.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>

#include "app/app.h"
#include "support/drawn_text.h"
#include "support/item_finder.h"
#include "support/ui_harness.h"
#include "ui/arrangement/bars.h"
#include "view/dock_layout.h"

using namespace qd;

TEST(BarsRules, ZoomStepsAndFit) {
    struct Case {
        const char* what;
        float got, want;
    };
    const Case cases[] = {
        {"zoom+ from 1000 stops at 1024", zoomInStep(1000), 1024},
        {"zoom- from 4.5 stops at 4", zoomOutStep(4.5f), 4},
        {"zoom+ twice from 52", zoomInStep(zoomInStep(52)), 52 * 1.18f * 1.18f},
        {"fit: empty project shows eight seconds", fitZoom(800, 0), 100},
        {"fit: ten seconds across 800 px", fitZoom(800, 10), 80},
        {"fit: very long project stops at 4", fitZoom(800, 1000), 4},
        {"fit: very short project stops at 1024", fitZoom(800, 0.1f), 1024},
        {"fit: 40 px is too narrow", fitZoom(40, 10), 0},
        {"fit: a negative width does nothing", fitZoom(-200, 10), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 0.01f) << c.what;
}

TEST(BarsRules, GridDivisionNames) {
    const char* strip[] = {"AUTO", "BAR", "1/2", "1/4", "1/8", "1/16", "1/32"};
    const char* bar[] = {"AUTO", "BAR", "HALF", "QTR", "8TH", "16TH", "32ND"};
    for (int u = -1; u <= 5; ++u) {
        EXPECT_STREQ(gridUnitStripLabel(u), strip[u + 1]);
        EXPECT_STREQ(gridUnitBarLabel(u), bar[u + 1]);
    }
}

TEST(BarsRules, MeterHoldsAFullScaleBurstAndLetsItFall) {
    LevelMeter m;
    updateLevelMeter(m, 1.0f, 1 / 60.0f);
    EXPECT_GT(m.lvl, 0.98f);  // drawn in the alarm colour
    for (int i = 0; i < 30; ++i) updateLevelMeter(m, 0.0f, 1 / 60.0f);  // half a second of silence
    EXPECT_NEAR(m.lvl, std::pow(2.0f, -2.5f), 0.01f);                     // 0.2 s half-life
    EXPECT_NEAR(m.hold, 1.0f - 0.45f * 0.5f, 0.01f);                       // 0.45 per second
    updateLevelMeter(m, 0.5f, 0.0f);  // no decay without time
    EXPECT_FLOAT_EQ(m.lvl, 0.5f);
}

namespace {

struct BarsRig {
    qdtest::UiHarness ui{1280, 820};
    App app;
    BarsRig() {
        app.pianoRoll.open = false;  // it floats over the middle at start
    }
    void frame() { ui.frames(app, 1); }
    void frames(int n) { ui.frames(app, n); }
    // Pointer position over item `label` of the transport bar.
    ImVec2 find(const char* window, const char* label) {
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        EXPECT_NE(w, nullptr) << window;
        if (!w) return ImVec2(-1, -1);
        float y = w->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
        ImVec2 p = qdtest::findItemOnRow(ui, [&] { frame(); }, window, qdtest::itemId(window, label), y);
        EXPECT_GE(p.x, 0) << label << " not found in " << window << " pos " << w->Pos.x << "," << w->Pos.y << " size "
                          << w->Size.x << "x" << w->Size.y << " y " << y << " hovered "
                          << (GImGui->HoveredWindow ? GImGui->HoveredWindow->Name : "none");
        return p;
    }
    void click(ImVec2 p) { ui.click(app, p.x, p.y); }
    std::string lastLabel() const {
        return app.history.cursor > 0 ? app.history.entries[app.history.cursor - 1].label : std::string();
    }
};

}  // namespace

TEST(BottomBar, PlayStopAndRewind) {
    BarsRig r;
    Clip c;  // something to play, so that the transport does not stop at the end at once
    c.length = 20;
    r.app.project.clips.push_back(c);
    r.app.playhead = 3;
    r.click(r.find("BOTTOM", "Play"));
    EXPECT_TRUE(r.app.playing);
    EXPECT_NEAR(r.app.playhead, 3, 0.5);  // playback starts where the playhead is
    r.click(r.find("BOTTOM", "Stop"));
    EXPECT_FALSE(r.app.playing);

    startTransport(r.app);
    r.app.startedClips[7] = 1.0;
    r.click(r.find("BOTTOM", "Rewind to start"));
    EXPECT_FALSE(r.app.playing);
    EXPECT_FLOAT_EQ(r.app.playhead, 0);
    EXPECT_TRUE(r.app.startedClips.empty());
    EXPECT_EQ(r.app.history.cursor, 0);  // transport changes are not edits
}

TEST(BottomBar, LoopButtonTogglesAValidRegion) {
    BarsRig r;
    r.app.project.loopStart = 1;
    r.app.project.loopEnd = 3;
    r.app.project.loopEnabled = false;
    r.click(r.find("BOTTOM", "##loop"));
    EXPECT_TRUE(r.app.project.loopEnabled);
}

TEST(BottomBar, RecordButtonArmsAndDisarms) {
    BarsRig r;
    r.click(r.find("BOTTOM", "##record"));
    EXPECT_TRUE(r.app.recorder.armed);
    r.click(r.find("BOTTOM", "##record"));
    EXPECT_FALSE(r.app.recorder.armed);
    EXPECT_EQ(r.app.history.cursor, 0);  // arming is not an edit
}

TEST(BottomBar, TempoButtonsMakeOneStepEachWithinTheRange) {
    struct Case {
        const char* button;
        float from, want;
        bool step;
    };
    const Case cases[] = {
        {"Increase tempo by 1", 120, 121, true},
        {"Decrease tempo by 1", 120, 119, true},
        {"Decrease tempo by 1", 20, 20, false},
        {"Increase tempo by 1", 360, 360, false},
    };
    for (const Case& c : cases) {
        BarsRig r;
        r.app.project.bpm = c.from;
        r.click(r.find("BOTTOM", c.button));
        EXPECT_FLOAT_EQ(r.app.project.bpm, c.want) << c.button << " from " << c.from;
        EXPECT_EQ(r.app.history.cursor, c.step ? 1 : 0) << c.button << " from " << c.from;
        if (c.step) {
            EXPECT_EQ(r.lastLabel(), "Set tempo");
        }
    }
}

TEST(BottomBar, TempoFieldMakesOneStepPerEdit) {
    struct Case {
        const char* typed;
        float want;
        int steps;
    };
    const Case cases[] = {{"500", 360, 1}, {"95", 95, 1}, {"120", 120, 0}};
    for (const Case& c : cases) {
        BarsRig r;
        ImVec2 field = r.find("BOTTOM", "##bpm");
        r.click(field);  // activates the field with its text selected
        for (const char* ch = c.typed; *ch; ++ch) {
            r.ui.io().AddInputCharacter(*ch);
            r.frame();
        }
        EXPECT_EQ(r.app.history.cursor, 0) << "no step while typing " << c.typed;
        r.ui.tapKey(r.app, GLFW_KEY_ENTER);
        r.frames(3);
        EXPECT_FLOAT_EQ(r.app.project.bpm, c.want) << c.typed;
        EXPECT_EQ(r.app.history.cursor, c.steps) << c.typed;
        if (c.steps) {
            EXPECT_EQ(r.lastLabel(), "Set tempo");
            r.app.undo();
            EXPECT_FLOAT_EQ(r.app.project.bpm, 120);
        }
    }
}

TEST(TopBar, PanelTogglesFlipTheirShowFlags) {
    BarsRig r;
    r.click(r.find("TOPBAR", "FX RACK"));
    EXPECT_TRUE(r.app.dock.panelVisible[kPanelFx]);
    r.click(r.find("TOPBAR", "SAMPLES"));
    EXPECT_FALSE(r.app.dock.panelVisible[kPanelSamples]);

    r.app.pianoRoll.open = false;
    r.click(r.find("TOPBAR", "PIANO ROLL"));
    EXPECT_TRUE(r.app.pianoRoll.open);
    EXPECT_TRUE(r.app.pianoRoll.autoOpen);  // opened from the bar, with a focus request
    r.click(r.find("TOPBAR", "PIANO ROLL"));
    EXPECT_FALSE(r.app.pianoRoll.open);
}

namespace {

// The tool strip drawn in a window of its own, as the arrangement draws it at its top.
struct StripRig {
    qdtest::UiHarness ui{1280, 820};
    App app;
    float width = 900;
    void frame() {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::SetNextWindowSize(ImVec2(width, 300));
            ImGui::Begin("STRIP", nullptr, ImGuiWindowFlags_NoTitleBar);
            drawToolStrip(app);
            ImGui::End();
        });
    }
    void click(const char* label) {
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName("STRIP");
        float y = w->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
        ImVec2 p = qdtest::findItemOnRow(ui, [&] { frame(); }, "STRIP", qdtest::itemId("STRIP", label, "toolstrip"), y);
        ASSERT_GE(p.x, 0) << label;
        ui.mouseMove(p.x, p.y);
        frame();
        ui.mouseDown();
        frame();
        ui.mouseUp();
        frame();
    }
    float contentWidth() { return ImGui::FindWindowByName("STRIP")->ContentRegionRect.GetWidth(); }
};

}  // namespace

TEST(ToolStrip, ToolsSnapZoomAndFit) {
    StripRig r;
    r.click("Knife (F2)");
    EXPECT_EQ(r.app.canvas.activeTool, 1);
    r.click("Select (F1)");
    EXPECT_EQ(r.app.canvas.activeTool, 0);
    r.click("[SNAP]");
    EXPECT_FALSE(r.app.canvas.snapEnabled);
    r.click("SNAP");
    EXPECT_TRUE(r.app.canvas.snapEnabled);
    r.click("zoom+");
    EXPECT_NEAR(r.app.canvas.zoom, 52 * 1.18f, 0.01f);
    r.click("zoom-");
    EXPECT_NEAR(r.app.canvas.zoom, 52 * 1.18f * 0.85f, 0.01f);

    // A ten-second project fits the lanes right of the track headers.
    Clip c;
    c.start = 0;
    c.length = 10;
    r.app.project.clips.push_back(c);
    r.click("[ FIT ]");
    float lanes = r.contentWidth() - r.app.canvas.headerWidth - 8;
    EXPECT_NEAR(r.app.canvas.zoom, lanes / 10, 0.01f);
    EXPECT_EQ(r.app.history.cursor, 0);  // a view change, not an edit
}

TEST(ToolStrip, FitDoesNothingInANarrowPanel) {
    StripRig r;
    r.width = 440;
    r.app.canvas.headerWidth = 400;  // the lanes are narrower than 40 px
    r.app.canvas.zoom = 33;
    r.click("[ FIT ]");
    EXPECT_FLOAT_EQ(r.app.canvas.zoom, 33);
}

// The transport bar's time signature: the button opens the list; a choice is one
// step, undone exactly; the one in use changes nothing.
TEST(BottomBar, TimeSignatureChoices) {
    struct Case {
        const char* choice;
        int num, den;
        bool step;
    } cases[] = {{"3/4", 3, 4, true}, {"6/8", 6, 8, true}, {"7/8", 7, 8, true}, {"4/4", 4, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        BarsRig r;
        const int t = addMidiTrack(r.app, "Keys");
        addMidiPatternInstance(r.app, t, 2.0f);
        r.app.history.clear();
        const float bars = r.app.project.midiClips[0].lengthBars;
        r.click(r.find("BOTTOM", "4/4##tsig"));
        const std::string popup = qdtest::openPopupWindow(0);
        ASSERT_FALSE(popup.empty());
        ImGuiWindow* w = ImGui::FindWindowByName(popup.c_str());
        ASSERT_NE(w, nullptr);
        // The item as a click on it would activate it (the window journey clicks the real one).
        ImGui::ActivateItem(qdtest::itemId(popup.c_str(), c.choice));
        r.frames(2);
        EXPECT_EQ(r.app.project.tsNum, c.num);
        EXPECT_EQ(r.app.project.tsDen, c.den);
        EXPECT_EQ(r.app.history.cursor, c.step ? 1 : 0);
        EXPECT_FLOAT_EQ(r.app.project.midiClips[0].lengthBars, bars);
        EXPECT_NEAR(r.app.project.midiClips[0].length, bars * r.app.project.barSec(), 1e-4);
        if (!c.step) continue;
        EXPECT_EQ(r.lastLabel(), "Set time signature");
        r.app.undo();
        EXPECT_EQ(r.app.project.tsNum, 4);
        EXPECT_EQ(r.app.project.tsDen, 4);
    }
}
