// What a window drew in the last frame, read back from its draw list: its text
// lines (glyph quads decoded through the font atlas) with their colour, and
// whether a tick mark stands on a line. Tests use it to see a panel, a menu or
// a tooltip as the user sees it.
#pragma once
#include <imgui.h>

#include <string>
#include <vector>

namespace qdtest {

struct DrawnLine {
    std::string text;   // characters left to right; spaces are not drawn, so none appear
    float top = 0, bottom = 0, left = 0, right = 0;  // screen rectangle of the glyphs
    unsigned colour = 0;  // packed colour of the first glyph
    bool marked = false;  // an untextured shape (a tick) stands right of the text
};

// Lines of the window named `window` (its own draw list, children excluded; a child
// window is named "<parent>/<child>", e.g. "SAMPLES/SmpList"), top to
// bottom; empty when there is no such window or it drew nothing this frame.
std::vector<DrawnLine> drawnLines(const char* window);
// Lines of any draw list (the foreground list, for instance).
std::vector<DrawnLine> drawnLines(const ImDrawList* list);
// Full name of the window named `name`, or of the first child window "<name>_<id>"; "" when none.
std::string findWindowName(const char* name);
// The line whose text equals `text` with its spaces removed; null when none.
const DrawnLine* findLine(const std::vector<DrawnLine>& lines, const std::string& text);
// The text of `text` without spaces, as drawnLines reports it.
std::string unspaced(const std::string& text);
// Name of the popup window `depth` levels deep in the open popup stack ("" when none).
std::string openPopupWindow(int depth);
// Name of the tooltip window shown in the last frame ("" when none).
std::string tooltipWindow();

}  // namespace qdtest
