// Pointer calibration: the two-click arithmetic, the probe fed with real
// frames, the overlay's keyboard tuning, and the layout dump.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "ui/common/diagnostics.h"
#include "view/dock_layout.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "ui/arrangement/canvas_rig.h"

using namespace qd;

TEST(Calibration, ArithmeticOnA1000By800Display) {
    struct Case {
        const char* what;
        ImVec2 first, second;
        bool ok;
        float scale, offX, offY;
    };
    const Case cases[] = {
        {"clicks on the targets", {280, 320}, {720, 544}, true, 1, 0, 0},
        {"pointer at half speed", {140, 160}, {360, 272}, true, 2, 0, 0},
        {"shifted pointer", {270, 300}, {710, 524}, true, 1, 10, 20},
        {"second click 30 px to the right", {280, 320}, {310, 544}, false, 0, 0, 0},
        {"40 px apart is still too close", {280, 320}, {320, 360}, false, 0, 0, 0},
        {"one axis clamps to 4 before averaging", {0, 0}, {1000, 50}, true, (0.44f + 4) / 2, 280, 320},
        {"both axes clamp to 0.2", {0, 0}, {5000, 5000}, true, 0.2f, 280, 320},
    };
    for (const Case& c : cases) {
        PointerCorrection p;
        ASSERT_EQ(calibrationFromClicks(1000, 800, c.first, c.second, p), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_NEAR(p.scale, c.scale, 1e-4f) << c.what;
        EXPECT_NEAR(p.offX, c.offX, 1e-3f) << c.what;
        EXPECT_NEAR(p.offY, c.offY, 1e-3f) << c.what;
    }
}

TEST(Calibration, SuggestedScale) {
    EXPECT_FLOAT_EQ(suggestedPointerScale(2, 1), 0.5f);
    EXPECT_FLOAT_EQ(suggestedPointerScale(1, 1.5f), 1 / 1.5f);
    EXPECT_FLOAT_EQ(suggestedPointerScale(2, 1.5f), 0.5f);  // the framebuffer scale comes first
    EXPECT_FLOAT_EQ(suggestedPointerScale(1.005f, 1), 0);
    EXPECT_FLOAT_EQ(suggestedPointerScale(1, 1), 0);
}

namespace {

struct ProbeRig {
    qdtest::TempHome home;
    qdtest::UiHarness ui{1000, 800};
    App app;
    ProbeRig() {
        app.mouse.debugMouse = true;  // as on a first run
        app.mouse.probe = true;
    }
    void click(ImVec2 p) { ui.click(app, p.x, p.y); }
    std::string settings() const {
        std::ifstream f(configFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    void key(int k, bool shift = false, bool ctrl = false) {
        ui.mods(ctrl, shift);
        ui.tapKey(app, k);
        ui.mods(false, false);
    }
};

}  // namespace

TEST(CalibrationProbe, TwoClicksOnTheTargetsStoreTheIdentity) {
    ProbeRig r;
    r.app.mouse.scale = 1.3f;  // whatever was there before
    r.click(calibTarget(0, 1000, 800));
    EXPECT_TRUE(r.app.mouse.probe);
    EXPECT_EQ(r.app.mouse.probeStep, 1);
    r.click(calibTarget(1, 1000, 800));
    EXPECT_FALSE(r.app.mouse.probe);
    EXPECT_EQ(r.app.mouse.probeStep, 0);
    EXPECT_FLOAT_EQ(r.app.mouse.scale, 1);
    EXPECT_FLOAT_EQ(r.app.mouse.offX, 0);
    EXPECT_EQ(r.app.statusText, "Puntero calibrado: escala x1.000  offset +0,+0");
    std::string s = r.settings();
    EXPECT_NE(s.find("mouseScale 1.00000\n"), std::string::npos) << s;
    EXPECT_NE(s.find("mouseCalibSeen 1\n"), std::string::npos) << s;
}

TEST(CalibrationProbe, TooCloseClicksWaitForTheSecondAgain) {
    ProbeRig r;
    ImVec2 t = calibTarget(0, 1000, 800);
    r.click(t);
    r.click(ImVec2(t.x + 30, t.y + 224));
    EXPECT_TRUE(r.app.mouse.probe);
    EXPECT_EQ(r.app.mouse.probeStep, 1);
    EXPECT_EQ(r.app.statusText, "Los clics quedaron demasiado juntos - repite el circulo 2");
    EXPECT_FALSE(r.app.mouse.calibSeen);
}

TEST(CalibrationProbe, EscapeLeavesTheOverlayForManualTuning) {
    ProbeRig r;
    r.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(r.app.mouse.probe);
    EXPECT_TRUE(r.app.mouse.debugMouse);
    EXPECT_EQ(r.app.statusText, "Calibracion manual: [ ] escala, flechas offset, Enter para cerrar");
}

TEST(CalibrationProbe, ClicksDoNotReachTheInterface) {
    ProbeRig r;
    r.app.pianoRoll.open = false;
    // A click on the top bar's piano-roll toggle would open the piano roll.
    r.ui.frames(r.app, 2);
    ImGuiWindow* bar = ImGui::FindWindowByName("TOPBAR");
    ASSERT_NE(bar, nullptr);
    for (float x = bar->Pos.x + 4; x < bar->Pos.x + bar->Size.x; x += 40)
        r.click(ImVec2(x, bar->Pos.y + bar->Size.y * 0.5f));
    EXPECT_FALSE(r.app.pianoRoll.open);
    EXPECT_TRUE(r.app.dock.panelVisible[kPanelSamples]);
}

TEST(PointerOverlay, KeysTuneTheCorrection) {
    ProbeRig r;
    r.app.mouse.probe = false;
    r.key(GLFW_KEY_RIGHT_BRACKET, true);
    EXPECT_NEAR(r.app.mouse.scale, 1.1f, 1e-5f);
    EXPECT_TRUE(r.app.mouse.calibSeen);
    for (int i = 0; i < 60; ++i) r.key(GLFW_KEY_LEFT_BRACKET);
    EXPECT_FLOAT_EQ(r.app.mouse.scale, 0.2f);
    for (int i = 0; i < 40; ++i) r.key(GLFW_KEY_RIGHT_BRACKET, true);
    EXPECT_FLOAT_EQ(r.app.mouse.scale, 4.0f);
    r.key(GLFW_KEY_RIGHT, true);
    r.key(GLFW_KEY_UP);
    EXPECT_FLOAT_EQ(r.app.mouse.offX, 10);
    EXPECT_FLOAT_EQ(r.app.mouse.offY, -1);
    r.key(GLFW_KEY_C, false, true);  // Ctrl+C is not the probe
    EXPECT_FALSE(r.app.mouse.probe);
    r.key(GLFW_KEY_0);
    r.key(GLFW_KEY_ENTER);
    EXPECT_FALSE(r.app.mouse.debugMouse);
    EXPECT_FLOAT_EQ(r.app.mouse.scale, 1);
    EXPECT_FALSE(r.app.mouse.calibSeen) << "the identity asks again at the next start";
    EXPECT_NE(r.settings().find("mouseCalibSeen 0\n"), std::string::npos);
}

TEST(PointerOverlay, CStartsTheProbe) {
    ProbeRig r;
    r.app.mouse.probe = false;
    r.key(GLFW_KEY_C);
    EXPECT_TRUE(r.app.mouse.probe);
    EXPECT_EQ(r.app.mouse.probeStep, 0);
}

TEST(PointerOverlay, EnterAppliesTheSuggestionOnAHighDensityDisplay) {
    ProbeRig r;
    r.app.mouse.probe = false;
    r.ui.io().DisplayFramebufferScale = ImVec2(2, 2);
    r.key(GLFW_KEY_ENTER);
    EXPECT_FLOAT_EQ(r.app.mouse.scale, 0.5f);
    EXPECT_FALSE(r.app.mouse.debugMouse);
    EXPECT_TRUE(r.app.mouse.calibSeen);
}

TEST(LayoutDump, ListsTheActiveWindows) {
    qdtest::TempHome home;
    qdtest::UiHarness ui{1280, 820};
    App app;
    ui.frames(app, 3);
    dumpLayoutToFile();
    std::ifstream f(home.configFolder() + "/dorv_layout.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    for (const char* name : {"[TOPBAR] pos(", "[BOTTOM] pos("}) EXPECT_NE(s.find(name), std::string::npos) << s;
    EXPECT_NE(s.find("visible=1\n"), std::string::npos) << s;
}

TEST(PointerOverlay, GestureLineShowsTheCanvasGestureUnderWay) {
    canvastest::CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 8);
    int clip = qdtest::addClip(r.app, r.track(0), s, qdtest::ClipSpec{1, 2, 0, 2});
    r.frames(1);
    char line[200];
    // Hovering the clip's body, then moving it with the button held.
    r.move(r.at(2, 0));
    pointerGestureLine(r.app, 0, line, sizeof line);
    EXPECT_NE(std::string(line).find("hover{clip=" + std::to_string(clip) + " edge=0 fade=0 pat=0}"),
              std::string::npos)
        << line;
    r.press(r.at(2, 0));
    r.move(r.at(2.5f, 0));
    pointerGestureLine(r.app, 900, line, sizeof line);
    EXPECT_NE(std::string(line).find("gest: drag=1 "), std::string::npos) << line;  // a move
    EXPECT_NE(std::string(line).find("dragDist2=900"), std::string::npos) << line;
    r.release();
    // A sample dragged out of the pool shows as armed.
    r.app.canvas.poolDragActive = true;
    pointerGestureLine(r.app, 0, line, sizeof line);
    EXPECT_NE(std::string(line).find("sample{arm=1 act=0}"), std::string::npos) << line;
}
