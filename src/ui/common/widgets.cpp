#include "ui/common/widgets.h"

#include <cfloat>
#include <cstdarg>

namespace qd {

ImVec4 paletteColor(int entry) { return ImGui::ColorConvertU32ToFloat4(palette()[entry]); }

ImU32 paletteAlpha(int entry, int alpha) {
    return (palette()[entry] & ~IM_COL32_A_MASK) | (ImU32(alpha & 0xFF) << IM_COL32_A_SHIFT);
}

static void coloredTextV(int entry, const char* fmt, va_list args) {
    ImGui::PushStyleColor(ImGuiCol_Text, palette()[entry]);
    ImGui::TextV(fmt, args);
    ImGui::PopStyleColor();
}

void accentText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    coloredTextV(kPalAccent, fmt, args);
    va_end(args);
}

void dimText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    coloredTextV(kPalDim, fmt, args);
    va_end(args);
}

void alarmText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    coloredTextV(kPalAlarm, fmt, args);
    va_end(args);
}

void sectionHeader(const char* text) { accentText("%s", text); }

bool beginFormTable(const char* id, float labelWidth) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV))
        return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, labelWidth);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void rowLabel(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

bool barToggle(const char* label, bool on) {
    if (!on) return ImGui::Button(label);
    ImGui::PushStyleColor(ImGuiCol_Button, palette()[kPalLoop]);
    ImGui::PushStyleColor(ImGuiCol_Text, palette()[kPalBackground]);
    bool pressed = ImGui::Button(label);
    ImGui::PopStyleColor(2);
    return pressed;
}

bool dimToggle(bool on, const char* onLabel, const char* offLabel) {
    if (!on) return ImGui::Button(offLabel);
    ImGui::PushStyleColor(ImGuiCol_Button, palette()[kPalLoop]);
    bool pressed = ImGui::Button(onLabel);
    ImGui::PopStyleColor();
    return pressed;
}

bool wideButton(const char* label) { return ImGui::Button(label, ImVec2(-FLT_MIN, 0)); }

std::string fitText(const char* text, float size, float width) {
    ImFont* font = ImGui::GetFont();
    auto widthOf = [&](const std::string& t) { return font->CalcTextSizeA(size, FLT_MAX, 0, t.c_str()).x; };
    std::string t = text;
    if (widthOf(t) <= width) return t;
    while (!t.empty()) {
        // Drop the last character: continuation bytes up to and including its first byte.
        while (!t.empty()) {
            const unsigned char c = static_cast<unsigned char>(t.back());
            t.pop_back();
            if ((c & 0xC0) != 0x80) break;
        }
        if (widthOf(t + "...") <= width) break;
    }
    return t + "...";
}

}  // namespace qd
