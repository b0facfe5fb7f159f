// Vector icons and the small button widgets of the top and bottom bars.
#include "ui/common/icons.h"

#include "ui/common/theme.h"

namespace qd {

void drawPrimIcon(ImDrawList* dl, PrimIcon icon, ImVec2 c, ImU32 col, float size) {
    const float u = 0.46f * size;
    auto P = [&](float dx, float dy) { return ImVec2(c.x + dx * u, c.y + dy * u); };
    auto line = [&](ImVec2 a, ImVec2 b) { dl->AddLine(a, b, col, 2.0f); };
    switch (icon) {
        case PrimIcon::Play: dl->AddTriangleFilled(P(0.8f, 0), P(-0.4f, -0.7f), P(-0.4f, 0.7f), col); break;
        case PrimIcon::Stop: dl->AddRectFilled(P(-0.7f, -0.7f), P(0.7f, 0.7f), col); break;
        case PrimIcon::Record: dl->AddCircleFilled(c, 0.8f * u, col, 20); break;
        case PrimIcon::Rewind:
            dl->AddTriangleFilled(P(-0.2f, 0), P(0.5f, -0.6f), P(0.5f, 0.6f), col);
            dl->AddTriangleFilled(P(-0.7f, 0), P(0, -0.6f), P(0, 0.6f), col);
            break;
        case PrimIcon::Forward:
            dl->AddTriangleFilled(P(0.2f, 0), P(-0.5f, -0.6f), P(-0.5f, 0.6f), col);
            dl->AddTriangleFilled(P(0.7f, 0), P(0, -0.6f), P(0, 0.6f), col);
            break;
        case PrimIcon::Loop:
            dl->AddCircle(c, 0.8f * u, col, 24, 1.0f);
            line(P(0.2f, -0.9f), P(0.7f, -0.9f));
            line(P(0.2f, 0.9f), P(0.7f, 0.9f));
            break;
        case PrimIcon::Stretch:
            dl->AddTriangleFilled(P(-0.7f, 0), P(-0.1f, -0.45f), P(-0.1f, 0.45f), col);
            dl->AddTriangleFilled(P(0.7f, 0), P(0.1f, -0.45f), P(0.1f, 0.45f), col);
            break;
        case PrimIcon::Pointer: dl->AddTriangleFilled(P(-0.25f, -0.25f), P(0.5f, -0.3f), P(-0.3f, 0.5f), col); break;
        case PrimIcon::Cut:
            line(P(-0.7f, 0), P(0.7f, 0));
            line(P(-0.2f, -0.7f), P(0.2f, 0.7f));
            break;
        case PrimIcon::Plus:
            line(P(-0.6f, 0), P(0.6f, 0));
            line(P(0, -0.6f), P(0, 0.6f));
            break;
        case PrimIcon::Minus: line(P(-0.6f, 0), P(0.6f, 0)); break;
        default: line(P(-0.7f, 0), P(0.7f, 0)); break;
    }
}

PrimIcon primIconForGlyph(uint16_t glyph) {
    switch (glyph) {
        case 0x25BA: return PrimIcon::Play;
        case 0x25A0: return PrimIcon::Stop;
        case 0x00AB: return PrimIcon::Rewind;
        case 0x00BB: return PrimIcon::Forward;
        case 0x21BB: return PrimIcon::Loop;
        case 0x2194: return PrimIcon::Stretch;
        case 0x2196: return PrimIcon::Pointer;
        case 0x002B: return PrimIcon::Plus;
        case 0x002D: return PrimIcon::Minus;
        default: return PrimIcon::Cut;
    }
}

bool primButton(const char* id, PrimIcon icon, bool active, const char* tooltip) {
    const float side = ImGui::GetFrameHeight();
    const ImVec2 tl = ImGui::GetCursorScreenPos();
    const ImVec2 br(tl.x + side, tl.y + side);
    bool pressed = ImGui::InvisibleButton(id, ImVec2(side, side));
    bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().FrameRounding;
    if (active) dl->AddRectFilled(tl, br, ImGui::GetColorU32(ImGuiCol_ButtonActive), rounding);
    else if (hovered) dl->AddRectFilled(tl, br, ImGui::GetColorU32(ImGuiCol_ButtonHovered), rounding);
    dl->AddRect(tl, br, ImGui::GetColorU32(ImGuiCol_Border), rounding, 0, 1.0f);
    drawPrimIcon(dl, icon, ImVec2(tl.x + side * 0.5f, tl.y + side * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), side);
    if (hovered && tooltip && *tooltip) ImGui::SetTooltip("%s", tooltip);
    return pressed;
}

bool pc(const char* label, uint16_t glyph, bool active) {
    bool pressed = primButton(label, primIconForGlyph(glyph), active, nullptr);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label);
    return pressed;
}

}  // namespace qd
