// The main loop's pacing rules without a window: which frames are drawn after
// input, when the loop may fall idle, and where the GUI sees mouse buttons
// that reached the program between two frames.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "support/ui_harness.h"

using namespace qd;

namespace {

// What the backend leaves in the GUI before the program's own corrections:
// the live pointer position and the button as GLFW reports it now.
void backendFrame(float liveX, float liveY, bool buttonNow, bool justPressed) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(liveX, liveY);
    io.MouseDown[0] = buttonNow || justPressed;
}

}  // namespace

TEST(FramePacing, ButtonsAreSeenWhereTheyHappenedOneChangePerFrame) {
    qdtest::UiHarness ui;
    App app;
    // Between two frames: the pointer reaches (100, 200), the button goes down,
    // the pointer drags on to (100, 150) and the button goes up at (100, 120).
    app.pacing.pointer.moved(100, 200);
    app.pacing.pointer.button(0, true, 0, 0);
    app.pacing.pointer.moved(100, 150);
    app.pacing.pointer.moved(100, 120);
    app.pacing.pointer.button(0, false, 0, 0);
    app.pacing.pointer.moved(300, 40);  // and moves away after the release

    struct Want {
        float x, y;
        bool down;
    } want[] = {{100, 200, true}, {100, 120, false}, {300, 40, false}};
    bool justPressed = true;
    for (const Want& w : want) {
        backendFrame(300, 40, false, justPressed);
        justPressed = false;
        applyPointerEvents(app);
        EXPECT_EQ(ImGui::GetIO().MousePos.x, w.x);
        EXPECT_EQ(ImGui::GetIO().MousePos.y, w.y);
        EXPECT_EQ(ImGui::GetIO().MouseDown[0], w.down);
    }
    EXPECT_FALSE(app.pacing.pointer.waiting());
}

TEST(FramePacing, PointerQueueKeepsEventOrderAndFallsBackToTheLivePosition) {
    PointerQueue q;
    q.button(1, true, 7, 9);  // no motion seen yet: the live position counts
    q.moved(20, 30);
    q.button(1, false, 99, 99);
    q.button(7, true, 0, 0);  // no such button
    PointerEvent e;
    ASSERT_TRUE(q.next(e));
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 9);
    EXPECT_TRUE(q.held[1]);
    ASSERT_TRUE(q.next(e));
    EXPECT_EQ(e.x, 20);
    EXPECT_EQ(e.y, 30);
    EXPECT_FALSE(e.down);
    EXPECT_FALSE(q.held[1]);
    EXPECT_FALSE(q.next(e));
}

// Runs the loop's decision for up to `limit` turns; each wanted frame draws
// `body`. Returns the frames drawn.
static int framesUntilIdle(qdtest::UiHarness& ui, App& app, const std::function<void(int)>& body, int limit) {
    int drawn = 0;
    for (int turn = 0; turn < limit; ++turn) {
        if (!wantsFrame(app)) break;
        ui.frame([&] { body(drawn); });
        frameBuilt(app);
        ++drawn;
    }
    return drawn;
}

TEST(FramePacing, FallsIdleOnceFramesStopChangingButNotWhileTheyChange) {
    qdtest::UiHarness ui;
    App app;
    app.pacing.busyFrames = 0;
    auto still = [](int) {
        ImGui::Begin("still");
        ImGui::TextUnformatted("nothing moves");
        ImGui::End();
    };
    app.pacing.inputSeen = true;
    int n = framesUntilIdle(ui, app, still, 100);
    EXPECT_GE(n, FramePacing::kFramesAfterInput);
    EXPECT_LE(n, FramePacing::kFramesAfterInput + 2);

    // A fade that is still running after the input's frames keeps the loop drawing.
    auto fading = [](int frame) {
        ImGui::Begin("still");
        ImGui::TextUnformatted(("fading " + std::to_string(frame)).c_str());
        ImGui::End();
    };
    app.pacing.inputSeen = true;
    EXPECT_EQ(framesUntilIdle(ui, app, fading, 60), 60);

    // Playing keeps it drawing whatever the frames look like.
    app.playing = true;
    EXPECT_EQ(framesUntilIdle(ui, app, still, 60), 60);
}

TEST(FramePacing, DrawDataHashTellsFramesApart) {
    qdtest::UiHarness ui;
    auto hashOf = [&](ImU32 colour) {
        ui.frame([&] {
            ImGui::Begin("w");
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(40, 40), colour);
            ImGui::End();
        });
        return drawDataHash(ImGui::GetDrawData());
    };
    // A new window takes a few frames to settle (it is hidden while it sizes itself).
    for (int i = 0; i < 3; ++i) hashOf(0xFF102030);
    uint64_t a = hashOf(0xFF102030);
    EXPECT_EQ(hashOf(0xFF102030), a);
    EXPECT_NE(hashOf(0xFE102030), a);
}
