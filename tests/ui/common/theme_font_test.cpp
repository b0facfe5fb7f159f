// Icon glyph mapping, the icon buttons, and the pixel font with its fallback.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <vector>

#include "support/ui_harness.h"
#include "ui/common/icons.h"
#include "ui/common/theme.h"

using namespace qd;

TEST(Icons, GlyphMapping) {
    struct Case {
        uint16_t glyph;
        PrimIcon icon;
    };
    const Case cases[] = {
        {0x25BA, PrimIcon::Play},    {0x25A0, PrimIcon::Stop},    {0x00AB, PrimIcon::Rewind},
        {0x00BB, PrimIcon::Forward}, {0x21BB, PrimIcon::Loop},    {0x2194, PrimIcon::Stretch},
        {0x2196, PrimIcon::Pointer}, {'+', PrimIcon::Plus},       {'-', PrimIcon::Minus},
        {'x', PrimIcon::Cut},        {0x25CF, PrimIcon::Cut},     {0, PrimIcon::Cut},
    };
    for (const Case& c : cases) EXPECT_EQ(primIconForGlyph(c.glyph), c.icon) << std::hex << c.glyph;
}

namespace {

// Vertices drawn in `col` by the last frame, over all draw lists.
std::vector<ImVec2> verticesOfColour(ImU32 col) {
    std::vector<ImVec2> out;
    ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; dd && i < dd->CmdListsCount; ++i)
        for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer)
            if (v.col == col) out.push_back(v.pos);
    return out;
}

}  // namespace

TEST(Icons, PcDrawsTheMappedIconAndReportsClicks) {
    qdtest::UiHarness ui(400, 300);
    const ImU32 ink = 0xFF00FF01;  // text colour used only by the icon
    bool pressed = false;
    ImVec2 buttonPos;
    auto draw = [&](uint16_t glyph) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("bar");
            buttonPos = ImGui::GetCursorScreenPos();
            ImGui::PushStyleColor(ImGuiCol_Text, ink);
            pressed = pc("Zoom out", glyph, false);
            ImGui::PopStyleColor();
            ImGui::End();
        });
    };
    // '-' draws one horizontal line (Minus); 'x' draws two lines (Cut).
    draw('-');
    std::vector<ImVec2> minus = verticesOfColour(ink);
    ASSERT_FALSE(minus.empty());
    float minY = 1e9f, maxY = -1e9f;
    for (ImVec2 p : minus) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_LE(maxY - minY, 5.0f);  // one flat 2 px stroke (with its smoothing fringe)
    draw('x');
    std::vector<ImVec2> cut = verticesOfColour(ink);
    EXPECT_EQ(cut.size(), 2 * minus.size());

    float side = ImGui::GetFrameHeight();
    ui.mouseMove(buttonPos.x + side * 0.5f, buttonPos.y + side * 0.5f);
    draw('-');
    ui.mouseDown();
    draw('-');
    ui.mouseUp();
    draw('-');
    EXPECT_TRUE(pressed);
}

TEST(PixelFont, UnifontGlyphsArePixelExact) {
    ImFontAtlas atlas;
    ImFont* f = loadPixelFont(&atlas);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(atlas.Build());
    EXPECT_FLOAT_EQ(f->FontSize, 16);
    EXPECT_EQ(std::strncmp(f->ConfigData->Name, "ProggyClean", 11) != 0, true);
    // Box drawing, block elements, arrows and geometric shapes are all there.
    for (ImWchar c : {ImWchar('A'), ImWchar(0x00E9), ImWchar(0x2500), ImWchar(0x2588), ImWchar(0x2190),
                      ImWchar(0x25BA), ImWchar(0x25A0), ImWchar(0x2663)}) {
        const ImFontGlyph* g = f->FindGlyphNoFallback(c);
        ASSERT_NE(g, nullptr) << std::hex << c;
        EXPECT_FLOAT_EQ(g->AdvanceX, 8) << std::hex << c;
    }
    // The full block fills rows 0..15 and columns 0..7 exactly.
    const ImFontGlyph* block = f->FindGlyphNoFallback(0x2588);
    EXPECT_FLOAT_EQ(block->Y0, 0);
    EXPECT_FLOAT_EQ(block->Y1, 16);
    EXPECT_FLOAT_EQ(block->X0, 0);
    EXPECT_FLOAT_EQ(block->X1, 8);
}

TEST(PixelFont, FallsBackToTheDefaultFontWhenTheDataIsNoFont) {
    std::vector<unsigned char> junk(4096, 0x5A);
    struct Case {
        const unsigned char* data;
        size_t size;
    };
    const Case cases[] = {{junk.data(), junk.size()}, {nullptr, 0}, {junk.data(), 4}};
    for (const Case& c : cases) {
        ImFontAtlas atlas;
        ImFont* f = loadPixelFontFrom(&atlas, c.data, c.size);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(atlas.Build());
        EXPECT_EQ(atlas.Fonts.Size, 1);
        EXPECT_EQ(std::strncmp(f->ConfigData->Name, "ProggyClean", 11), 0);
        EXPECT_NE(f->FindGlyphNoFallback('A'), nullptr);
    }
}
