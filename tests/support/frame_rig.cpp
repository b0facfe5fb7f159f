#include "support/frame_rig.h"

#include <imgui_internal.h>

namespace qdtest {

FrameRig::FrameRig(std::function<void()> b, float width, float height) : ui(width, height), body(std::move(b)) {}

void FrameRig::frame() {
    ui.frame([&] {
        if (body) body();
    });
}

void FrameRig::frames(int n) {
    for (int k = 0; k < n; ++k) frame();
}

void FrameRig::click(ImVec2 at, int button) {
    ui.mouseMove(at.x, at.y);
    frame();
    ui.mouseDown(button);
    frame();
    ui.mouseUp(button);
    frame();
}

void FrameRig::drag(ImVec2 from, ImVec2 to, int steps, int button) {
    ui.mouseMove(from.x, from.y);
    frame();
    ui.mouseDown(button);
    frame();
    for (int i = 1; i <= steps; ++i) {
        float f = float(i) / float(steps);
        ui.mouseMove(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
        frame();
    }
    ui.mouseUp(button);
    frames(2);
}

bool FrameRig::press(const char* window, const char* label, ImGuiID base) {
    ImGui::SetCurrentContext(ui.ctx);
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return false;
    ImGui::ActivateItem(base ? ImHashStr(label, 0, base) : w->GetID(label));
    frames(2);
    return true;
}

ToastBox lastToastBox() {
    ToastBox box;
    ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; dd && i < dd->CmdListsCount; ++i) {
        const ImDrawList* dl = dd->CmdLists[i];
        for (int v = 0; v < dl->VtxBuffer.Size; ++v) {
            ImU32 col = dl->VtxBuffer[v].col;
            // the box fill colour is RGB 14 14 18
            if ((col & 0x00FFFFFF) == 0x00181414) {
                box.alpha = int(col >> 24);
                box.top = dl->VtxBuffer[v].pos.y;
                return box;
            }
        }
    }
    return box;
}

}  // namespace qdtest
