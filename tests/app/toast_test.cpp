// Proves the headless harness: runs real frames and reads what the toast drew.
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/frame_rig.h"
#include "support/ui_harness.h"

using namespace qd;
using qdtest::lastToastBox;
using qdtest::ToastBox;

TEST(Toast, OpaqueUntilTheLastStretchThenFadesAndSlides) {
    qdtest::UiHarness ui(800, 600);
    App app;
    app.toast("Loaded sample");
    ui.frames(app, 1, 0.1f);
    ToastBox first = lastToastBox();
    EXPECT_EQ(first.alpha, 240);
    // Run until 0.4 s remain: still fully opaque.
    while (app.statusTime > 0.45f) ui.frames(app, 1, 0.1f);
    ui.frames(app, 1, 0.05f);
    EXPECT_EQ(lastToastBox().alpha, 240);
    EXPECT_FLOAT_EQ(lastToastBox().top, first.top);
    // Halfway through the fade: half alpha, 5 px lower.
    // A frame draws with the time left at its start, then counts its delta down.
    float target = 0.175f;
    ui.frames(app, 1, app.statusTime - target - 1e-4f);
    ui.frames(app, 1, 1e-4f);
    ToastBox mid = lastToastBox();
    EXPECT_NEAR(mid.alpha, 120, 3);
    EXPECT_NEAR(mid.top - first.top, 5.0f, 0.1f);
    // Once the time is used up nothing is drawn and the time stays at 0.
    ui.frames(app, 2, 0.5f);
    EXPECT_EQ(app.statusTime, 0.0f);
    EXPECT_EQ(lastToastBox().alpha, -1);
}
