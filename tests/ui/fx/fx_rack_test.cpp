// The FX rack in whole App frames: slider drags are heard live and make one undo
// step at release, grip drags and buttons reorder the chain, add, remove,
// bypass, volume and the track scope.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <vector>

#include "app/app.h"
#include "support/frame_rig.h"
#include "view/dock_layout.h"
#include "ui/fx/fx_rack.h"

using namespace qd;

namespace {

ImVec2 centre(const FxRackRect& r) { return ImVec2((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f); }

// The pointer x at which a float slider drawn in `r` takes `value`.
float sliderX(const FxRackRect& r, float lo, float hi, float value) {
    const float pad = 2.0f, grab = ImGui::GetStyle().GrabMinSize;
    const float usable = (r.x1 - r.x0) - pad * 2 - grab;
    return r.x0 + pad + grab * 0.5f + (value - lo) / (hi - lo) * usable;
}

// The value a float slider drawn in `r` takes with the pointer at x.
float sliderValue(const FxRackRect& r, float lo, float hi, float x) {
    const float pad = 2.0f, grab = ImGui::GetStyle().GrabMinSize;
    const float usable = (r.x1 - r.x0) - pad * 2 - grab;
    float t = (x - (r.x0 + pad + grab * 0.5f)) / usable;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return lo + t * (hi - lo);
}

struct FxRack : ::testing::Test {
    App app;
    int track = 0;
    qdtest::FrameRig rig{[this] { app.frameOne(); }};

    void SetUp() override {
        app.pianoRoll.open = false;
        app.dock.panelVisible[kPanelInspector] = false;
        app.dock.panelVisible[kPanelFx] = true;
        app.dock.panelFocusPending[kPanelFx] = true;
        track = app.project.addTrack("Keys");
    }
    void start(std::vector<int> chain) {
        app.project.trackById(track)->fx.chain = std::move(chain);
        rig.frames(3);
    }
    TrackFX& fx() { return app.project.trackById(track)->fx; }
    FxRackRect at(const char* name, int row = -1) {
        FxRackRect r = fxRackRect(app, track, name, row);
        EXPECT_TRUE(r.found) << name << " " << row;
        return r;
    }
};

TEST_F(FxRack, SliderDragIsHeardLiveAndIsOneStepAtRelease) {
    start({kFxDelay});
    ASSERT_FLOAT_EQ(fxParamValue(fx(), "delay.time"), 0.25f);
    const FxRackRect s = at("##dt", 0);
    const float x0 = sliderX(s, 0.05f, 1.0f, 0.25f), x1 = sliderX(s, 0.05f, 1.0f, 0.8f);
    const float y = centre(s).y;
    rig.ui.mouseMove(x0, y);
    rig.frame();
    rig.ui.mouseDown();
    rig.frame();
    std::vector<float> heard;
    for (int i = 1; i <= 5; ++i) {
        const float x = x0 + (x1 - x0) * float(i) / 5;
        rig.ui.mouseMove(x, y);
        rig.frame();
        const float engine = app.engine.buses.at(track).paramsOf<DelayFx>().time;
        EXPECT_NEAR(engine, sliderValue(s, 0.05f, 1.0f, x), 0.006f) << "step " << i;
        EXPECT_FLOAT_EQ(fxParamValue(fx(), "delay.time"), 0.25f);  // the project is untouched while held
        EXPECT_TRUE(app.history.entries.empty());
        heard.push_back(engine);
    }
    for (size_t i = 1; i < heard.size(); ++i) EXPECT_GT(heard[i], heard[i - 1]);
    rig.ui.mouseUp();
    rig.frames(2);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Set track FX");
    EXPECT_NEAR(fxParamValue(fx(), "delay.time"), 0.8f, 0.006f);
    EXPECT_FLOAT_EQ(app.engine.buses.at(track).paramsOf<DelayFx>().time, fxParamValue(fx(), "delay.time"));
    app.undo();
    EXPECT_FLOAT_EQ(fxParamValue(fx(), "delay.time"), 0.25f);
}

TEST_F(FxRack, SliderDraggedBackToItsStartRecordsNothingAndTheEngineFollows) {
    start({kFxDelay});
    // Slider values are rounded to the shown digits, so the press at the grab's
    // place keeps 0.35 exactly.
    const FxRackRect s = at("##df", 0);
    const float kept = fxParamValue(fx(), "delay.feedback");
    const float xk = sliderX(s, 0.0f, 0.9f, kept);
    rig.ui.mouseMove(xk, centre(s).y);
    rig.frame();
    rig.ui.mouseDown();
    rig.frame();
    rig.ui.mouseMove(xk + 50, centre(s).y);
    rig.frame();
    EXPECT_NE(app.engine.buses.at(track).paramsOf<DelayFx>().feedback, kept);
    rig.ui.mouseMove(xk, centre(s).y);
    rig.frame();
    rig.ui.mouseUp();
    rig.frames(2);
    EXPECT_TRUE(app.history.entries.empty());
    EXPECT_FLOAT_EQ(app.engine.buses.at(track).paramsOf<DelayFx>().feedback, fxParamValue(fx(), "delay.feedback"));
}

TEST_F(FxRack, GripDragMovesTheEntryToTheRowItIsDroppedOn) {
    const int D = kFxDistortion, C = kFxChorus, R = kFxReverb;
    struct Case {
        int from, to;
        std::vector<int> result;
    } cases[] = {{2, 0, {R, D, C}}, {0, 1, {C, D, R}}, {1, 2, {D, R, C}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        fx().chain = {D, C, R};
        app.history.clear();
        rig.frames(2);
        rig.drag(centre(at("grab", c.from)), centre(at("row", c.to)), 4);
        EXPECT_EQ(fx().chain, c.result);
        ASSERT_EQ(app.history.entries.size(), 1u);
        EXPECT_EQ(app.history.entries.back().label, "Set track FX");
    }
}

TEST_F(FxRack, ButtonsReorderRemoveAndBypass) {
    const int D = kFxDistortion, C = kFxChorus, R = kFxReverb;
    struct Case {
        const char* button;
        int row;
        std::vector<int> result;  // chain afterwards; unchanged means no step
    } cases[] = {
        {"^", 0, {D, C, R}}, {"v", 2, {D, C, R}}, {"^", 1, {C, D, R}},
        {"v", 0, {C, D, R}}, {"X", 1, {D, R}},    {"ON", 2, {D, C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " on row " + std::to_string(c.row));
        fx().chain = {D, C, R};
        app.history.clear();
        rig.frames(2);
        rig.click(centre(at(c.button, c.row)));
        EXPECT_EQ(fx().chain, c.result);
        const bool changed = c.result != std::vector<int>{D, C, R};
        EXPECT_EQ(app.history.entries.size(), changed ? 1u : 0u);
    }

    app.history.clear();
    rig.click(centre(at("bypass")));
    EXPECT_TRUE(fx().bypass);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Toggle FX bypass");
    EXPECT_TRUE(app.engine.buses.at(track).fx.bypass);  // sent at once
}

TEST_F(FxRack, AddListsTheMissingEffectsAndAFullRackSaysSo) {
    start({kFxDelay});
    rig.click(centre(at("add")));
    rig.frames(2);  // the list is placed under the combo once it has been measured
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    // First entry: the first effect of the table that is not in the chain.
    const ImGuiStyle& st = ImGui::GetStyle();
    const float y = popup->Pos.y + st.WindowPadding.y + ImGui::GetTextLineHeight() * 0.5f;
    rig.click(ImVec2(popup->Pos.x + popup->Size.x * 0.5f, y));
    EXPECT_EQ(fx().chain, (std::vector<int>{kFxDelay, kFxReverb}));
    EXPECT_EQ(app.history.entries.size(), 1u);

    fx().chain = {kFxReverb, kFxDelay, kFxBass, kFxLofi, kFxDistortion, kFxSpeaker, kFxChorus};
    rig.frames(2);
    EXPECT_FALSE(fxRackRect(app, track, "add").found);  // "rack empty" instead
}

TEST_F(FxRack, VolumeDragIsLiveAndSetsTheGainOnceAtRelease) {
    start({});
    const FxRackRect v = at("##vol");
    const float y = centre(v).y;
    const float x0 = sliderX(v, 0, 1.5f, 1.0f), x1 = sliderX(v, 0, 1.5f, 0.5f);
    rig.ui.mouseMove(x0, y);
    rig.frame();
    rig.ui.mouseDown();
    rig.frame();
    rig.ui.mouseMove((x0 + x1) * 0.5f, y);
    rig.frame();
    rig.ui.mouseMove(x1, y);
    rig.frame();
    EXPECT_TRUE(app.history.entries.empty());
    EXPECT_NEAR(app.engine.trackGains.at(track), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(app.project.trackById(track)->gain, 1.0f);
    rig.ui.mouseUp();
    rig.frames(2);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries.back().label, "Track volume");
    EXPECT_NEAR(app.project.trackById(track)->gain, 0.5f, 0.01f);

    rig.click(centre(at("mute")));
    EXPECT_TRUE(app.project.trackById(track)->mute);
}

TEST_F(FxRack, ScopeShowsOneTrackUntilItIsDeleted) {
    const int other = app.project.addTrack("Pad");
    start({});
    EXPECT_TRUE(fxRackRect(app, other, "header").found);
    app.fxRack.scopeTrack = other;
    rig.frames(2);
    EXPECT_FALSE(fxRackRect(app, track, "header").found);
    EXPECT_TRUE(fxRackRect(app, other, "header").found);
    app.project.removeTrack(other);
    rig.frames(2);
    EXPECT_EQ(app.fxRack.scopeTrack, -1);
    EXPECT_TRUE(fxRackRect(app, track, "header").found);
}

}  // namespace

TEST_F(FxRack, PanDragIsLiveThenOneStepAndDoubleClickCentres) {
    start({});
    const FxRackRect p = at("##pan");
    const float width = p.x1 - p.x0, y = centre(p).y, x0 = centre(p).x;
    struct Case {
        float dx;  // pointer travel, in control widths
        float pan;  // where it ends
    } cases[] = {{0.25f, 0.5f}, {-0.375f, -0.25f}, {3.0f, 1.0f}};  // the last runs past the end
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        app.history.clear();
        const float before = app.project.trackById(track)->pan;
        rig.ui.mouseMove(x0, y);
        rig.frame();
        rig.ui.mouseDown();
        rig.frame();
        for (int i = 1; i <= 4; ++i) {
            rig.ui.mouseMove(x0 + c.dx * width * float(i) / 4, y);
            rig.frame();
        }
        EXPECT_TRUE(app.history.entries.empty()) << "nothing is recorded while held";
        EXPECT_FLOAT_EQ(app.project.trackById(track)->pan, before);
        EXPECT_EQ(app.link.panTrack, track);
        EXPECT_NEAR(app.link.pan, c.pan, 0.011f) << "the drag is heard live";
        rig.ui.mouseUp();
        rig.frames(2);
        ASSERT_EQ(app.history.entries.size(), 1u);
        EXPECT_EQ(app.history.entries.back().label, "Track pan");
        EXPECT_NEAR(app.project.trackById(track)->pan, c.pan, 0.011f);
        rig.frames(1);
        // Let the double-click timer forget the last release.
        for (int i = 0; i < 30; ++i) rig.frame();
    }
    rig.click(centre(p));
    rig.click(centre(p));
    EXPECT_FLOAT_EQ(app.project.trackById(track)->pan, 0.0f) << "double-click centres";
    ASSERT_EQ(app.history.entries.size(), 2u);
    app.undo();
    EXPECT_NEAR(app.project.trackById(track)->pan, 1.0f, 0.011f);
}
