// Small vector icons and the icon buttons of the bars (text toggles: widgets.h).
#pragma once
#include <imgui.h>

#include <cstdint>

namespace qd {

enum class PrimIcon : uint16_t {
    Play = 0,
    Stop = 1,
    Record = 2,
    Rewind = 3,
    Forward = 4,
    Loop = 5,
    Stretch = 6,
    Pointer = 7,
    Cut = 8,
    Plus = 9,
    Minus = 10,
};

// Draws `icon` centred at `center`, size in pixels.
void drawPrimIcon(ImDrawList* dl, PrimIcon icon, ImVec2 center, ImU32 col, float size);
// The icon a glyph stands for: ► ■ « » ↻ ↔ ↖ + -; any other code gives Cut.
PrimIcon primIconForGlyph(uint16_t glyph);
// Square icon button of the frame height at the cursor; true when pressed.
bool primButton(const char* id, PrimIcon icon, bool active, const char* tooltip = nullptr);
// Icon button for a glyph, with the label as its id and tooltip.
bool pc(const char* label, uint16_t glyph, bool active);
}  // namespace qd
