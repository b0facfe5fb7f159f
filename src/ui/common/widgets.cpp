#include "ui/common/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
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

bool beginPaddedPopup(const char* id) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 6));
    const bool open = ImGui::BeginPopup(id);
    ImGui::PopStyleVar();  // read by Begin; the items keep the usual spacing
    return open;
}

// A swatch of `colour` (crossed out when 0), then the menu item `name`.
static bool swatchItem(const char* name, ImU32 colour, bool selected) {
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 a(p.x, p.y + 2), b(p.x + h * 1.5f, p.y + h - 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (colour != 0) dl->AddRectFilled(a, b, colour | IM_COL32_A_MASK);
    dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
    if (colour == 0) dl->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, a.y), ImGui::GetColorU32(ImGuiCol_TextDisabled));
    ImGui::Dummy(ImVec2(b.x - a.x, h));
    ImGui::SameLine(0, 6);
    return ImGui::MenuItem(name, nullptr, selected);
}

bool colorMenuItems(uint32_t current, uint32_t& picked) {
    bool chosen = false;
    for (int i = 0; i < kTrackPaletteSize; ++i)
        if (swatchItem(kTrackColorNames[i], trackPalette()[i], current == trackPalette()[i])) {
            picked = trackPalette()[i];
            chosen = true;
        }
    if (swatchItem("None", 0, current == 0)) {
        picked = 0;
        chosen = true;
    }
    return chosen;
}

// The readout `text` in a column as wide as the widest of `a` and `b`, right-aligned.
// Placed by relative steps only (no SameLine offset), so that it works inside a group.
static void readout(const char* text, const char* a, const char* b) {
    const float w = std::max(ImGui::CalcTextSize(a).x, ImGui::CalcTextSize(b).x);
    const float pad = w - ImGui::CalcTextSize(text).x;
    ImGui::AlignTextToFramePadding();
    if (pad > 0) {
        ImGui::Dummy(ImVec2(pad, 0));
        ImGui::SameLine(0, 0);
    }
    ImGui::TextUnformatted(text);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
}

bool readoutSliderFloat(const char* id, float* v, float lo, float hi, const char* format, float width) {
    char text[32], a[32], b[32];
    std::snprintf(text, sizeof text, format, double(*v));
    std::snprintf(a, sizeof a, format, double(lo));
    std::snprintf(b, sizeof b, format, double(hi));
    readout(text, a, b);
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));  // the value is in the readout
    const bool changed = ImGui::SliderFloat(id, v, lo, hi, format);
    ImGui::PopStyleColor();
    return changed;
}

bool readoutSliderInt(const char* id, int* v, int lo, int hi, const char* format, float width) {
    char text[32], a[32], b[32];
    std::snprintf(text, sizeof text, format, *v);
    std::snprintf(a, sizeof a, format, lo);
    std::snprintf(b, sizeof b, format, hi);
    readout(text, a, b);
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    const bool changed = ImGui::SliderInt(id, v, lo, hi, format);
    ImGui::PopStyleColor();
    return changed;
}

std::string counted(long n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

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
