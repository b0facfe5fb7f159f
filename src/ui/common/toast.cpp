// The toast: a short status message in the bottom-right corner that fades out.
#include <imgui.h>

#include "app/app.h"
#include "ui/common/dialogs.h"
#include "ui/common/widgets.h"

namespace qd {

void drawToast(App& app) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImVec2 s = ImGui::CalcTextSize(app.statusText.c_str());
    ImVec2 box(s.x + 16, s.y + 8);
    float a = app.statusTime < 0.35f ? app.statusTime / 0.35f : 1.0f;
    float d = app.statusTime < 0.35f ? (1.0f - a) * 10.0f : 0.0f;
    ImVec2 tl(vp->Pos.x + vp->Size.x - box.x - 12, vp->Pos.y + vp->Size.y - box.y - 30 + d);
    ImVec2 br(tl.x + box.x, tl.y + box.y);
    dl->AddRectFilled(tl, br, IM_COL32(0x14, 0x14, 0x18, int(240 * a)));
    dl->AddRect(tl, br, paletteAlpha(kPalLine, int(255 * a)), 0.0f, 0, 1.0f);
    dl->AddText(ImVec2(tl.x + 8, tl.y + 4), paletteAlpha(kPalText, int(255 * a)), app.statusText.c_str());
}

}  // namespace qd
