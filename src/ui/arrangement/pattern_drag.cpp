// A pattern dragged out of the patterns panel, from the press on its row to the
// release. The panel arms the drag; the canvas places the instance when the
// release happens over the pattern's track; this takes the pattern in hand, ends
// the drag and draws the label that follows the pointer.
#include <cstdio>

#include "app/app.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/theme.h"

namespace qd {

namespace {

void endPatternDrag(App& app) {
    app.canvas.patternDragActive = app.canvas.patternDragInHand = false;
    app.canvas.patternDragTrack = app.canvas.patternDragId = 0;
}

void drawPatternDragLabel(const App& app) {
    const Track* t = app.project.trackById(app.canvas.patternDragTrack);
    const Pattern* pt = t ? t->patternById(app.canvas.patternDragId) : nullptr;
    char line[300];
    std::snprintf(line, sizeof line, "%s  -  drop on %s", pt ? pt->name.c_str() : "pattern", t ? t->name.c_str() : "its track");
    const ImVec2 m = ImGui::GetIO().MousePos;
    const ImVec2 a(m.x + 14, m.y + 10);
    const ImVec2 s = ImGui::CalcTextSize(line);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + s.x + 12, a.y + s.y + 8), 0xF0161A18u);
    dl->AddRect(a, ImVec2(a.x + s.x + 12, a.y + s.y + 8), palette()[kPalAccent]);
    dl->AddText(ImVec2(a.x + 6, a.y + 4), 0xF0E1EBEBu, line);
}

}  // namespace

void patternDragFrame(App& app) {
    if (!app.canvas.patternDragActive) return;
    if (!app.canvas.patternDragInHand) {
        if (ImGui::IsMouseDragging(0, 3)) {
            app.canvas.patternDragInHand = true;
        } else if (!ImGui::IsMouseDown(0)) {
            endPatternDrag(app);
            return;
        }
    } else if (!ImGui::IsMouseDown(0)) {
        endPatternDrag(app);  // the canvas has placed the instance when the release was over the lane
        return;
    }
    drawPatternDragLabel(app);
}

}  // namespace qd
