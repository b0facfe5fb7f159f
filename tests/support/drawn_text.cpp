#include "support/drawn_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace qdtest {

namespace {

// Codepoints by the top-left texture coordinate of their glyph, over every font.
std::map<std::pair<float, float>, unsigned> glyphTable() {
    std::map<std::pair<float, float>, unsigned> table;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (ImFont* f : atlas->Fonts)
        for (const ImFontGlyph& g : f->Glyphs)
            if (g.Visible) table[{g.U0, g.V0}] = g.Codepoint;
    return table;
}

void appendUtf8(std::string& out, unsigned c) {
    char buf[8] = {};
    ImTextCharToUtf8(buf, c);
    out += buf;
}

struct Quad {
    float x0, y0, x1, y1;
    unsigned c;
    ImU32 col;
};

}  // namespace

std::string unspaced(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ') out += ch;
    return out;
}

std::string findWindowName(const char* name) {
    if (ImGui::FindWindowByName(name)) return name;
    const std::string prefix = std::string(name) + "_";  // a child window: "<parent>/<child>_<id>"
    for (ImGuiWindow* c : ImGui::GetCurrentContext()->Windows)
        if (std::string(c->Name).rfind(prefix, 0) == 0) return c->Name;
    return "";
}

std::vector<DrawnLine> drawnLines(const char* window) {
    const std::string name = findWindowName(window);
    ImGuiWindow* w = name.empty() ? nullptr : ImGui::FindWindowByName(name.c_str());
    if (!w || !w->DrawList || !w->Active) return {};
    return drawnLines(w->DrawList);
}

std::vector<DrawnLine> drawnLines(const ImDrawList* dl) {
    std::vector<DrawnLine> lines;
    if (!dl) return lines;
    const auto table = glyphTable();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

    // Glyphs are four vertices: top-left, top-right, bottom-right, bottom-left.
    std::vector<Quad> quads;
    std::vector<ImVec2> shapes;  // untextured vertices
    for (int i = 0; i < dl->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = dl->VtxBuffer[i];
        if (v.uv.x == white.x && v.uv.y == white.y) {
            // Invisible shapes (a popup's resize grip, anti-aliasing fringes) mark nothing.
            if ((v.col >> 24) != 0) shapes.push_back(v.pos);
            continue;
        }
        if (i + 3 >= dl->VtxBuffer.Size) break;
        auto it = table.find({v.uv.x, v.uv.y});
        if (it == table.end()) continue;
        const ImDrawVert& br = dl->VtxBuffer[i + 2];
        quads.push_back({v.pos.x, v.pos.y, br.pos.x, br.pos.y, it->second, v.col});
        i += 3;
    }
    // Rows: glyphs whose vertical middles fall within one another's span; a row
    // splits into separate lines where the horizontal gap exceeds 1.5 rows.
    std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.x0 < b.x0; });
    std::vector<std::vector<const Quad*>> rows;
    for (const Quad& q : quads) {
        const float mid = (q.y0 + q.y1) * 0.5f;
        std::vector<const Quad*>* row = nullptr;
        for (auto& r : rows) {
            const Quad* f = r.front();
            if (mid >= f->y0 - 1 && mid <= f->y1 + 1) {
                row = &r;
                break;
            }
        }
        if (!row) {
            rows.emplace_back();
            row = &rows.back();
        }
        row->push_back(&q);
    }
    for (const auto& r : rows) {
        DrawnLine* l = nullptr;
        for (const Quad* q : r) {
            const float h = q->y1 - q->y0;
            if (!l || q->x0 - l->right > 1.5f * std::max(h, 8.0f)) {
                lines.push_back({});
                l = &lines.back();
                l->top = q->y0;
                l->bottom = q->y1;
                l->left = q->x0;
                l->right = q->x1;
                l->colour = q->col;
            }
            appendUtf8(l->text, q->c);
            l->top = std::min(l->top, q->y0);
            l->bottom = std::max(l->bottom, q->y1);
            l->right = std::max(l->right, q->x1);
        }
    }
    for (DrawnLine& l : lines)
        for (const ImVec2& p : shapes)
            if (p.y > l.top && p.y < l.bottom && p.x > l.right + 2) l.marked = true;
    std::sort(lines.begin(), lines.end(), [](const DrawnLine& a, const DrawnLine& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return lines;
}

const DrawnLine* findLine(const std::vector<DrawnLine>& lines, const std::string& text) {
    const std::string want = unspaced(text);
    for (const DrawnLine& l : lines)
        if (l.text == want) return &l;
    return nullptr;
}

std::string openPopupWindow(int depth) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (depth < 0 || depth >= g.OpenPopupStack.Size || !g.OpenPopupStack[depth].Window) return "";
    return g.OpenPopupStack[depth].Window->Name;
}

std::string tooltipWindow() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows)
        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) return w->Name;
    return "";
}

}  // namespace qdtest
