// The 8x16 pixel font: GNU Unifont, embedded into the program at build time.
#include <imgui.h>
#include <stb/stb_truetype.h>

#include "app/app.h"
#include "ui/common/theme.h"

extern const unsigned char kUnifontData[];
extern const std::size_t kUnifontDataSize;

namespace qd {

namespace {

const ImWchar kRanges[] = {
    0x0020, 0x007E,  // ASCII
    0x00A0, 0x00FF,  // Latin-1
    0x2500, 0x257F,  // box drawing
    0x2580, 0x259F,  // block elements
    0x25A0, 0x25FF,  // geometric shapes
    0x2600, 0x266F,  // symbols
    0x2190, 0x21FF,  // arrows
    0,
};

// The atlas asserts on fonts it cannot read, so the data is checked first.
bool fontReadable(const unsigned char* data, std::size_t size) {
    if (!data || size < 12) return false;
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || std::size_t(offset) >= size) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, offset) != 0;
}

}  // namespace

ImFont* loadPixelFontFrom(ImFontAtlas* atlas, const unsigned char* data, std::size_t size) {
    if (fontReadable(data, size)) {
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;  // the data is a constant of the program
        cfg.PixelSnapH = true;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        cfg.GlyphMinAdvanceX = 8;
        cfg.GlyphOffset = ImVec2(0, -1);  // puts the full block U+2588 on rows 0..15
        // ImGui takes a non-const pointer but does not write through it when it does not own the data.
        ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), int(size), 16.0f, &cfg, kRanges);
        if (f) return f;
    }
    return atlas->AddFontDefault();
}

ImFont* loadPixelFont(ImFontAtlas* atlas) { return loadPixelFontFrom(atlas, kUnifontData, kUnifontDataSize); }

void setupFonts(App& app) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    loadPixelFont(atlas);
}

}  // namespace qd
