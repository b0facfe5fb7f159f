// Which parts of the window a frame must redraw: changes found, unchanged
// regions left alone, changes under an opaque fill ignored, and the part of a
// frame that a region redraw hands to the renderer.
#include <gtest/gtest.h>

#include <functional>

#include "app/damage.h"
#include "support/ui_harness.h"

namespace {

using qd::DamageGrid;
using qd::DamageRect;
using Shapes = std::function<void(ImDrawList*)>;

struct Frames {
    qdtest::UiHarness ui;
    DamageGrid grid;
    std::vector<DamageRect> rects;

    const std::vector<DamageRect>& draw(const Shapes& shapes, int w = 1280, int h = 820) {
        ui.frame([&] { shapes(ImGui::GetBackgroundDrawList()); });
        qd::findDamage(grid, ImGui::GetDrawData(), w, h, rects);
        return rects;
    }
};

bool covers(const std::vector<DamageRect>& rs, float x, float y) {
    for (const DamageRect& r : rs)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
}

long long area(const std::vector<DamageRect>& rs) {
    long long a = 0;
    for (const DamageRect& r : rs) a += (long long)r.width() * r.height();
    return a;
}

bool whole(const std::vector<DamageRect>& rs, int w, int h) {
    return rs.size() == 1 && rs[0].x0 == 0 && rs[0].y0 == 0 && rs[0].x1 == w && rs[0].y1 == h;
}

const ImU32 kRed = IM_COL32(200, 40, 40, 255), kGreen = IM_COL32(40, 200, 40, 255);
const ImU32 kGlass = IM_COL32(90, 90, 200, 128), kPanel = IM_COL32(20, 22, 22, 255);

void background(ImDrawList* d) { d->AddRectFilled(ImVec2(0, 0), ImVec2(1280, 820), kPanel); }

TEST(Damage, FirstFrameAndNewSizeAreWholeAndARepeatIsNothing) {
    Frames f;
    auto scene = [](ImDrawList* d) {
        background(d);
        d->AddLine(ImVec2(100, 50), ImVec2(100, 700), kRed, 2.0f);
    };
    EXPECT_TRUE(whole(f.draw(scene), 1280, 820));
    EXPECT_TRUE(f.draw(scene).empty());
    EXPECT_TRUE(whole(f.draw(scene, 1024, 640), 1024, 640));
    EXPECT_TRUE(f.draw(scene, 1024, 640).empty());
    qd::invalidateDamage(f.grid);
    EXPECT_TRUE(whole(f.draw(scene, 1024, 640), 1024, 640));
}

struct Change {
    const char* what;
    Shapes before, after;
    ImVec2 changed, unchanged;  // a point that must be redrawn, one that must not
};

TEST(Damage, FindsWhatChangedAndLeavesTheRest) {
    const Change cases[] = {
        {"a playhead moves",
         [](ImDrawList* d) { background(d), d->AddLine(ImVec2(100, 50), ImVec2(100, 700), kRed, 2.0f); },
         [](ImDrawList* d) { background(d), d->AddLine(ImVec2(300, 50), ImVec2(300, 700), kRed, 2.0f); },
         ImVec2(100, 400), ImVec2(700, 400)},
        {"a rectangle changes colour",
         [](ImDrawList* d) { background(d), d->AddRectFilled(ImVec2(500, 500), ImVec2(540, 540), kRed); },
         [](ImDrawList* d) { background(d), d->AddRectFilled(ImVec2(500, 500), ImVec2(540, 540), kGreen); },
         ImVec2(520, 520), ImVec2(100, 100)},
        {"two see-through rectangles change places in the drawing order",
         [](ImDrawList* d) {
             background(d), d->AddRectFilled(ImVec2(100, 100), ImVec2(200, 200), kGlass);
             d->AddRectFilled(ImVec2(150, 150), ImVec2(250, 250), kRed);
         },
         [](ImDrawList* d) {
             background(d), d->AddRectFilled(ImVec2(150, 150), ImVec2(250, 250), kRed);
             d->AddRectFilled(ImVec2(100, 100), ImVec2(200, 200), kGlass);
         },
         ImVec2(175, 175), ImVec2(105, 105)},
        {"a change shows through a see-through panel",
         [](ImDrawList* d) { background(d), d->AddRectFilled(ImVec2(300, 300), ImVec2(310, 310), kRed), d->AddRectFilled(ImVec2(200, 200), ImVec2(500, 500), kGlass); },
         [](ImDrawList* d) { background(d), d->AddRectFilled(ImVec2(300, 300), ImVec2(310, 310), kGreen), d->AddRectFilled(ImVec2(200, 200), ImVec2(500, 500), kGlass); },
         ImVec2(305, 305), ImVec2(700, 700)},
        {"a clip rectangle grows",
         [](ImDrawList* d) {
             background(d), d->PushClipRect(ImVec2(600, 100), ImVec2(640, 300));
             d->AddRectFilled(ImVec2(600, 100), ImVec2(800, 300), kRed), d->PopClipRect();
         },
         [](ImDrawList* d) {
             background(d), d->PushClipRect(ImVec2(600, 100), ImVec2(720, 300));
             d->AddRectFilled(ImVec2(600, 100), ImVec2(800, 300), kRed), d->PopClipRect();
         },
         ImVec2(700, 200), ImVec2(780, 200)},
    };
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        Frames f;
        f.draw(c.before);
        const auto& rs = f.draw(c.after);
        EXPECT_TRUE(covers(rs, c.changed.x, c.changed.y));
        EXPECT_FALSE(covers(rs, c.unchanged.x, c.unchanged.y));
        EXPECT_LT(area(rs), 1280LL * 820 / 10);
        EXPECT_LE(rs.size(), size_t(DamageGrid::kMaxRects));
    }
}

TEST(Damage, ChangesUnderAnOpaquePanelAreNotRedrawn) {
    Frames f;
    auto scene = [](ImU32 hidden, float angle) {
        return [=](ImDrawList* d) {
            background(d);
            d->AddRectFilled(ImVec2(300, 300), ImVec2(340, 340), hidden);                     // a rectangle
            d->AddTriangleFilled(ImVec2(400, 300), ImVec2(440 + angle, 300), ImVec2(400, 340), hidden);  // a shape
            d->AddRectFilled(ImVec2(200, 200), ImVec2(600, 600), kPanel);  // a window over both
            d->AddRectFilled(ImVec2(820, 120), ImVec2(840, 140), hidden);
            d->AddTriangleFilled(ImVec2(800, 100), ImVec2(1200, 100), ImVec2(800, 700), kPanel);  // over it
            d->AddRectFilled(ImVec2(850, 150), ImVec2(870, 170), hidden);  // above the triangle: shows
        };
    };
    f.draw(scene(kRed, 0));
    const auto& rs = f.draw(scene(kGreen, 10));
    EXPECT_FALSE(covers(rs, 320, 320));
    EXPECT_FALSE(covers(rs, 410, 310));
    EXPECT_FALSE(covers(rs, 830, 130));
    EXPECT_TRUE(covers(rs, 860, 160));
}

TEST(Damage, ScatteredChangesAreGatheredIntoFewRectanglesThatCoverThemAll) {
    Frames f;
    auto dots = [](ImU32 col) {
        return [=](ImDrawList* d) {
            background(d);
            for (int i = 0; i < 40; ++i) {
                const float x = 20.0f + float(i * 197 % 1240), y = 20.0f + float(i * 331 % 780);
                d->AddRectFilled(ImVec2(x, y), ImVec2(x + 3, y + 3), col);
            }
        };
    };
    f.draw(dots(kRed));
    const auto& rs = f.draw(dots(kGreen));
    ASSERT_FALSE(rs.empty());
    EXPECT_LE(rs.size(), size_t(DamageGrid::kMaxRects));
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(covers(rs, 21.0f + float(i * 197 % 1240), 21.0f + float(i * 331 % 780))) << i;
    for (const DamageRect& r : rs) {
        EXPECT_GE(r.x0, 0);
        EXPECT_GE(r.y0, 0);
        EXPECT_LE(r.x1, 1280);
        EXPECT_LE(r.y1, 820);
    }
}

TEST(Damage, ARegionDrawKeepsOnlyTheTrianglesThatReachIntoIt) {
    qdtest::UiHarness ui;
    ui.frame([] {
        ImDrawList* d = ImGui::GetBackgroundDrawList();
        background(d);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) d->AddRectFilled(ImVec2(x * 40.0f, y * 40.0f), ImVec2(x * 40.0f + 30, y * 40.0f + 30), kRed);
    });
    const ImDrawData* src = ImGui::GetDrawData();
    const DamageRect r{400, 200, 475, 275};  // reaches the squares of columns 10-11, rows 5-6
    qd::RegionDraw cut;
    qd::cutDrawData(src, r, cut);
    ASSERT_EQ(cut.data.CmdListsCount, 1);
    const ImDrawList* l = cut.data.CmdLists[0];
    // The background's two triangles and the four squares' eight.
    EXPECT_EQ(l->IdxBuffer.Size, (2 + 4 * 2) * 3);
    EXPECT_EQ(l->VtxBuffer.Size, 4 + 4 * 4);
    EXPECT_EQ(cut.data.TotalIdxCount, l->IdxBuffer.Size);
    for (const ImDrawCmd& c : l->CmdBuffer) {
        EXPECT_GE(c.ClipRect.x, 400);
        EXPECT_GE(c.ClipRect.y, 200);
        EXPECT_LE(c.ClipRect.z, 475);
        EXPECT_LE(c.ClipRect.w, 275);
        for (unsigned e = 0; e < c.ElemCount; ++e) ASSERT_LT(l->IdxBuffer[int(c.IdxOffset + e)] + c.VtxOffset, unsigned(l->VtxBuffer.Size));
    }
    for (const ImDrawVert& v : l->VtxBuffer) EXPECT_EQ(v.col == kPanel || v.col == kRed, true);
}

TEST(Damage, ARegionDrawStartsAtTheLastOpaqueFillOverAllOfIt) {
    qdtest::UiHarness ui;
    ui.frame([] {
        ImDrawList* d = ImGui::GetBackgroundDrawList();
        background(d);
        d->AddRectFilled(ImVec2(410, 210), ImVec2(420, 220), kRed);    // hidden by the panel
        d->AddRectFilled(ImVec2(390, 190), ImVec2(500, 300), kGlass);  // see-through: hides nothing
        d->AddRectFilled(ImVec2(395, 195), ImVec2(490, 290), kPanel);  // the panel over the region
        d->AddRectFilled(ImVec2(430, 230), ImVec2(440, 240), kGreen);  // on the panel
        d->AddRectFilled(ImVec2(300, 250), ImVec2(1000, 1000), kPanel);  // opaque, but over a part only
    });
    qd::RegionDraw cut;
    qd::cutDrawData(ImGui::GetDrawData(), DamageRect{400, 200, 480, 280}, cut);
    ASSERT_EQ(cut.data.CmdListsCount, 1);
    const ImDrawList* l = cut.data.CmdLists[0];
    ASSERT_EQ(l->VtxBuffer.Size, 12);  // the panel, the green square and the last rectangle
    EXPECT_EQ(l->VtxBuffer[0].pos.x, 395);
    EXPECT_EQ(l->VtxBuffer[4].col, kGreen);
    EXPECT_EQ(l->VtxBuffer[8].pos.y, 250);
}

}  // namespace
