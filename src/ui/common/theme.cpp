// ImGui style values and colours, and the two colour tables.
#include "ui/common/theme.h"

namespace qd {

namespace {

const ImU32 g_pal[kPaletteSize] = {
    0xFF141414, 0xFF101010, 0xFF1B1B1B, 0xFF222222, 0xFF3A3A3A, 0xFFD8D8C8, 0xFF6E6E62, 0xFFDFDF4F,
    0xFF5F5F2F, 0xFF2A2A28, 0xFF4B4B3F, 0xFFD8D84F, 0xFF4A4838, 0xFF20201D, 0xFF8F8F2F, 0xFFB04040,
};

const ImU32 g_trackColors[kTrackPaletteSize] = {
    0xFFB06040, 0xFFC07030, 0xFFA0A020, 0xFF508060, 0xFF4080A0, 0xFF5060C0,
    0xFF7050A0, 0xFF903040, 0xFFB04070, 0xFF805848, 0xFF4A6A8A, 0xFF9A9A8A,
};

}  // namespace

const char* const kTrackColorNames[kTrackPaletteSize] = {
    "Blue", "Azure", "Teal", "Green", "Ochre", "Red", "Rose", "Indigo", "Violet", "Slate", "Brown", "Grey",
};

namespace {

ImVec4 rgb(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

}  // namespace

const ImU32* palette() { return g_pal; }
const ImU32* trackPalette() { return g_trackColors; }

void applyTheme() {
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = ImVec2(4, 4);
    s.WindowRounding = 0;
    s.WindowBorderSize = 1;
    s.ChildRounding = 0;
    s.ChildBorderSize = 1;
    s.PopupRounding = 0;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(4, 3);
    s.FrameRounding = 0;
    s.FrameBorderSize = 1;
    s.ItemSpacing = ImVec2(4, 3);
    s.ItemInnerSpacing = ImVec2(3, 3);
    s.TouchExtraPadding = ImVec2(2, 2);
    s.ScrollbarSize = 12;
    s.ScrollbarRounding = 0;
    s.GrabMinSize = 8;
    s.GrabRounding = 0;
    s.TabRounding = 0;
    s.TabBorderSize = 0;

    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = rgb(0xD8, 0xD8, 0xC8);
    c[ImGuiCol_TextDisabled] = rgb(0x6E, 0x6E, 0x62);
    c[ImGuiCol_WindowBg] = rgb(0x18, 0x18, 0x16);
    c[ImGuiCol_ChildBg] = rgb(0x10, 0x10, 0x0F);
    c[ImGuiCol_PopupBg] = rgb(0x16, 0x16, 0x14);
    c[ImGuiCol_Border] = rgb(0x3A, 0x3A, 0x32);
    c[ImGuiCol_BorderShadow] = rgb(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = rgb(0x1C, 0x1C, 0x1A);
    c[ImGuiCol_FrameBgHovered] = rgb(0x2A, 0x2A, 0x22);
    c[ImGuiCol_FrameBgActive] = rgb(0x34, 0x34, 0x28);
    c[ImGuiCol_TitleBg] = rgb(0x14, 0x14, 0x12);
    c[ImGuiCol_TitleBgActive] = rgb(0x20, 0x20, 0x1A);
    c[ImGuiCol_MenuBarBg] = rgb(0x12, 0x12, 0x11);
    c[ImGuiCol_ScrollbarBg] = rgb(0x0E, 0x0E, 0x0D);
    c[ImGuiCol_ScrollbarGrab] = rgb(0x46, 0x46, 0x38);
    c[ImGuiCol_ScrollbarGrabHovered] = rgb(0x6E, 0x6E, 0x3C);
    c[ImGuiCol_ScrollbarGrabActive] = rgb(0xA0, 0xA0, 0x3C);
    c[ImGuiCol_CheckMark] = rgb(0xC8, 0xC8, 0x46);
    c[ImGuiCol_SliderGrab] = rgb(0x78, 0x78, 0x3C);
    c[ImGuiCol_SliderGrabActive] = rgb(0xC8, 0xC8, 0x46);
    c[ImGuiCol_Button] = rgb(0x1C, 0x1C, 0x1A);
    c[ImGuiCol_ButtonHovered] = rgb(0x2E, 0x2E, 0x24);
    c[ImGuiCol_ButtonActive] = rgb(0x46, 0x46, 0x2C);
    c[ImGuiCol_Header] = rgb(0x24, 0x24, 0x1E);
    c[ImGuiCol_HeaderHovered] = rgb(0x32, 0x32, 0x26);
    c[ImGuiCol_HeaderActive] = rgb(0x3C, 0x3C, 0x2A);
    c[ImGuiCol_Separator] = rgb(0x34, 0x34, 0x2C);
    c[ImGuiCol_SeparatorHovered] = rgb(0x5A, 0x5A, 0x32);
    c[ImGuiCol_SeparatorActive] = rgb(0x8C, 0x8C, 0x3C);
    c[ImGuiCol_ResizeGrip] = rgb(0x46, 0x46, 0x34, 0.6f);
    c[ImGuiCol_ResizeGripHovered] = rgb(0x96, 0x96, 0x3C, 0.8f);
    c[ImGuiCol_ResizeGripActive] = rgb(0xC8, 0xC8, 0x46);
    c[ImGuiCol_TabHovered] = rgb(0x32, 0x32, 0x26);
    c[ImGuiCol_Tab] = rgb(0x1A, 0x1A, 0x18);
    c[ImGuiCol_TabActive] = rgb(0x28, 0x28, 0x20);
    c[ImGuiCol_PlotHistogram] = rgb(0xC8, 0xC8, 0x46);
    c[ImGuiCol_ModalWindowDimBg] = rgb(0, 0, 0, 0.55f);
}

}  // namespace qd
