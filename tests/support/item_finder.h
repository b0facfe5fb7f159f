// Finds where an ImGui item of a window lies by moving the pointer along a row
// until ImGui reports that item hovered, so tests click real widgets without
// pixel literals.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "support/ui_harness.h"

namespace qdtest {

// Id of the item `label` of window `window` (as ImGui hashes it: the label
// under the window's own id, or under the id scope `scope` pushed inside it).
inline ImGuiID itemId(const char* window, const char* label, const char* scope = nullptr) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return 0;
    ImGuiID seed = scope ? ImHashStr(scope, 0, w->ID) : w->ID;
    return ImHashStr(label, 0, seed);
}

// Scans the row at height y (screen) of window `window` from its left edge to
// its right edge in `step` pixel strides, running `frame` after each move, and
// returns the pointer position at which `id` was hovered (x < 0 when never).
inline ImVec2 findItemOnRow(UiHarness& ui, const std::function<void()>& frame, const char* window, ImGuiID id,
                            float y, float step = 3) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w || id == 0) return ImVec2(-1, -1);
    for (float x = w->Pos.x + 1; x < w->Pos.x + w->Size.x; x += step) {
        ui.mouseMove(x, y);
        frame();
        if (GImGui->HoveredId == id) return ImVec2(x + 1, y);
    }
    return ImVec2(-1, -1);
}

// Same along the column at x (screen) from the window's top to its bottom.
inline ImVec2 findItemOnColumn(UiHarness& ui, const std::function<void()>& frame, const char* window, ImGuiID id,
                               float x, float step = 3) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w || id == 0) return ImVec2(-1, -1);
    for (float y = w->Pos.y + 1; y < w->Pos.y + w->Size.y; y += step) {
        ui.mouseMove(x, y);
        frame();
        if (GImGui->HoveredId == id) return ImVec2(x, y + 1);
    }
    return ImVec2(-1, -1);
}

}  // namespace qdtest
