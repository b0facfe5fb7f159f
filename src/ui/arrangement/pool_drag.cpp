// A sample dragged out of the samples panel, from the press on its row to the
// release. The panel arms the drag; the canvas drops the clip when the release
// happens over a lane; this keeps the rest: taking the sample in hand, ending the
// drag, and the label that follows the pointer.
#include <cstdio>

#include "app/app.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/theme.h"

namespace qd {

namespace {

void endPoolDrag(App& app) {
    app.canvas.poolDragActive = false;
    app.canvas.poolDragInHand = false;
    app.canvas.poolDragSampleId = 0;
}

// The label box at pointer + (14, 10), faint until the sample is in hand.
void drawPoolDragLabel(const App& app) {
    const Sample* s = app.project.sampleById(app.canvas.poolDragSampleId);
    char line1[300];
    std::snprintf(line1, sizeof line1, "%s.%03d", s ? s->name.c_str() : "sample", app.canvas.poolDragSampleId % 1000);
    const char* line2 = "drop on the arrangement";
    const bool inHand = app.canvas.poolDragInHand;
    const ImU32 box = inHand ? 0xF0161A18u : 0x6E161A18u;
    const ImU32 text1 = inHand ? 0xF0E1EBEBu : 0x6EE1EBEBu;
    const ImU32 text2 = inHand ? 0xF0AAB4B4u : 0x6EAAB4B4u;

    const ImVec2 m = ImGui::GetIO().MousePos;
    const ImVec2 a(m.x + 14, m.y + 10);
    const ImVec2 s1 = ImGui::CalcTextSize(line1);
    const ImVec2 s2 = ImGui::CalcTextSize(line2);
    const float w = (s1.x > s2.x ? s1.x : s2.x) + 12;
    const float h = s1.y + s2.y + 12;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), box);
    dl->AddRect(a, ImVec2(a.x + w, a.y + h), palette()[kPalAccent]);
    dl->AddText(ImVec2(a.x + 6, a.y + 4), text1, line1);
    dl->AddText(ImVec2(a.x + 6, a.y + 4 + s1.y + 3), text2, line2);
}

}  // namespace

void sampleDragFrame(App& app) {
    if (!app.canvas.poolDragActive) return;
    if (!app.canvas.poolDragInHand) {
        if (ImGui::IsMouseDragging(0, 3)) {
            app.canvas.poolDragInHand = true;
            app.toast("Sample in hand - release over the arrangement to place it", 3.0f);
        } else if (!ImGui::IsMouseDown(0)) {
            endPoolDrag(app);
            return;
        }
    } else if (!ImGui::IsMouseDown(0)) {
        // The canvas has placed the clip already when the release was over a lane.
        endPoolDrag(app);
        return;
    }
    drawPoolDragLabel(app);
}

}  // namespace qd
