#include "ui/common/pan_control.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

namespace qd {

const char* panText(float pan, char* buf, size_t size) {
    const int pct = int(std::lround(std::clamp(pan, -1.0f, 1.0f) * 100.0f));
    if (pct == 0) std::snprintf(buf, size, "C");
    else std::snprintf(buf, size, "%c%d", pct < 0 ? 'L' : 'R', std::abs(pct));
    return buf;
}

bool panSlider(const char* id, float* pan, float width, float height) {
    const float h = height > 0 ? height : ImGui::GetFrameHeight();
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImGuiID key = ImGui::GetID(id);
    ImGui::InvisibleButton(id, ImVec2(width, h));
    bool changed = false;
    if (ImGui::IsItemActive()) {
        // The unrounded position the pointer has carried the value to since the
        // press, kept with the item: rounding each frame's step would drift.
        ImGuiStorage* store = ImGui::GetStateStorage();
        if (ImGui::IsItemActivated()) store->SetFloat(key, *pan);
        const ImGuiIO& io = ImGui::GetIO();
        const float scale = (io.KeyShift ? 0.2f : 2.0f) / std::max(width, 1.0f);
        const float raw = std::clamp(store->GetFloat(key, *pan) + io.MouseDelta.x * scale, -1.0f, 1.0f);
        store->SetFloat(key, raw);
        const float v = std::round(raw * 100.0f) / 100.0f;  // whole percent steps, as the readout shows
        changed = v != *pan;
        *pan = v;
    }
    const ImU32* pal = palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 b(a.x + width, a.y + h);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGui::IsItemHovered() || ImGui::IsItemActive() ? ImGuiCol_FrameBgHovered
                                                                                                  : ImGuiCol_FrameBg));
    const float mid = std::round(a.x + width * 0.5f);
    const float at = a.x + width * 0.5f * (1.0f + std::clamp(*pan, -1.0f, 1.0f));
    // A tick at the top marks the centre; a bar along the bottom runs from it
    // to the value; the readout sits between them.
    dl->AddRectFilled(ImVec2(mid - 1, a.y), ImVec2(mid + 1, a.y + 3), pal[kPalDim]);
    if (std::fabs(at - mid) >= 1.0f)
        dl->AddRectFilled(ImVec2(std::min(mid, at), b.y - 2), ImVec2(std::max(mid, at), b.y), pal[kPalLoop]);
    char text[16];
    panText(*pan, text, sizeof text);
    const ImVec2 ts = ImGui::CalcTextSize(text);
    dl->AddText(ImVec2(std::round(a.x + (width - ts.x) * 0.5f), std::round(a.y + (h - ts.y) * 0.5f) - 1), pal[kPalText], text);
    return changed;
}

bool trackPanControl(App& app, PanDrag& drag, int trackId, float stored, float width, float height) {
    float v = drag.track == trackId ? drag.value : stored;
    const bool changed = panSlider("##pan", &v, width, height);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        char text[16];
        ImGui::SetTooltip("Pan %s (double-click: centre, Shift: fine)", panText(v, text, sizeof text));
    }
    if (hovered && ImGui::IsMouseDoubleClicked(0)) {
        drag = PanDrag{};
        if (stored != 0.0f) setTrackPan(app, trackId, 0.0f);
    } else if (ImGui::IsItemActive()) {
        drag.track = trackId;
        drag.value = v;
        if (changed) drag.touched = true;
        if (drag.touched) setTrackPanLive(app, trackId, v);
    } else if (ImGui::IsItemDeactivated() && drag.track == trackId) {
        if (drag.touched) setTrackPan(app, trackId, drag.value);
        drag = PanDrag{};
    }
    return hovered;
}

}  // namespace qd
