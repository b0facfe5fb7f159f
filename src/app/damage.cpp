#include "app/damage.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qd {

static inline uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

static inline uint64_t bits2(float a, float b) {
    uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    return uint64_t(ua) | uint64_t(ub) << 32;
}

static inline uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }

static inline bool sameUv(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// Four corners of an axis-aligned rectangle, as ImGui writes a filled one.
static inline bool axisRect(ImVec2 a, ImVec2 b, ImVec2 q, ImVec2 d) {
    return (a.y == b.y && b.x == q.x && q.y == d.y && d.x == a.x) || (a.x == b.x && b.y == q.y && q.x == d.x && d.y == a.y);
}

// Vertices that fill with one opaque colour: the same colour at full alpha and
// the font atlas's white pixel (opaque white) as their texture coordinate.
static inline bool opaqueSolid(const ImDrawVert* V, const unsigned (&i)[4], ImVec2 white) {
    const ImU32 col = V[i[0]].col;
    if ((col >> IM_COL32_A_SHIFT & 0xFF) != 0xFF) return false;
    for (unsigned k : i)
        if (V[k].col != col || !sameUv(V[k].uv, white)) return false;
    return true;
}

static inline ImVec2 fbPos(ImVec2 p, ImVec2 off, ImVec2 sc) { return ImVec2((p.x - off.x) * sc.x, (p.y - off.y) * sc.y); }

// The pixels a command's clip rectangle lets through, as the renderer cuts it
// to whole pixels for the scissor test (top-left origin, ends exclusive).
struct Scissor {
    int x0, y0, x1, y1;
};
static Scissor scissorOf(const ImVec4& clip, ImVec2 off, ImVec2 sc, int fbH) {
    const float minX = (clip.x - off.x) * sc.x, minY = (clip.y - off.y) * sc.y;
    const float maxX = (clip.z - off.x) * sc.x, maxY = (clip.w - off.y) * sc.y;
    const int x = int(minX), w = int(maxX - minX);
    const int y = int(float(fbH) - maxY), h = int(maxY - minY);  // from the bottom, as GL counts
    return {x, fbH - y - h, x + w, fbH - y};
}

static bool tileInside(int tx, int ty, const Scissor& s) {
    const int T = DamageGrid::kTile;
    return tx * T >= s.x0 && ty * T >= s.y0 && (tx + 1) * T <= s.x1 && (ty + 1) * T <= s.y1;
}

// A triangle's three edges, to ask whether a whole tile lies inside it.
struct Edges {
    float ax[3] = {}, ay[3] = {}, c[3] = {-1, -1, -1};  // default: covers nothing
    Edges() = default;
    Edges(ImVec2 p0, ImVec2 p1, ImVec2 p2) {
        const ImVec2 p[3] = {p0, p1, p2};
        const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
        const float s = area < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 3; ++i) {
            const ImVec2 u = p[i], v = p[(i + 1) % 3];
            ax[i] = -(v.y - u.y) * s, ay[i] = (v.x - u.x) * s;
            c[i] = -(ax[i] * u.x + ay[i] * u.y);
        }
        if (area == 0) ax[0] = ay[0] = 0, c[0] = -1;  // covers nothing
    }
    bool inside(float x, float y) const {
        for (int i = 0; i < 3; ++i)
            if (ax[i] * x + ay[i] * y + c[i] < 0) return false;
        return true;
    }
    // Every pixel centre of the tile, with half a pixel to spare.
    bool coversTile(int tx, int ty) const {
        const float T = float(DamageGrid::kTile);
        const float x0 = tx * T - 0.5f, y0 = ty * T - 0.5f, x1 = (tx + 1) * T + 0.5f, y1 = (ty + 1) * T + 0.5f;
        return inside(x0, y0) && inside(x1, y0) && inside(x0, y1) && inside(x1, y1);
    }
};

static constexpr uint64_t kEmptyTile = 0x9e3779b97f4a7c15ull;

// Folds one drawn shape into a tile's hash; the order of shapes counts.
static inline uint64_t combine(uint64_t tile, uint64_t shape) { return tile * 0xff51afd7ed558ccdull + shape; }

static void wholeFramebuffer(const DamageGrid& g, std::vector<DamageRect>& out) {
    out.assign(1, DamageRect{0, 0, g.fbW, g.fbH});
}

// Hashes every tile of the frame into grid.current; false when the frame holds
// something the hashes cannot see (a draw callback).
static bool hashTiles(DamageGrid& g, const ImDrawData* dd) {
    std::fill(g.current.begin(), g.current.end(), kEmptyTile);
    if (!dd || !dd->Valid) return true;
    const ImVec2 off = dd->DisplayPos, sc = dd->FramebufferScale;
    const float T = float(DamageGrid::kTile);
    // Solid fills sample the font atlas's white pixel: opaque white, so an
    // opaque vertex colour gives an opaque pixel.
    const ImTextureID fontTexture = ImGui::GetIO().Fonts->TexID;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int li = 0; li < dd->CmdListsCount; ++li) {
        const ImDrawList* l = dd->CmdLists[li];
        const int nv = l->VtxBuffer.Size;
        if (int(g.vertexHash.size()) < nv) g.vertexHash.resize(size_t(nv));
        for (int v = 0; v < nv; ++v) {
            const ImDrawVert& d = l->VtxBuffer.Data[v];
            g.vertexHash[size_t(v)] = mix64(bits2(d.pos.x, d.pos.y) ^ mix64(bits2(d.uv.x, d.uv.y) ^ mix64(d.col)));
        }
        for (const ImDrawCmd& c : l->CmdBuffer) {
            if (c.UserCallback) {
                if (c.UserCallback == ImDrawCallback_ResetRenderState) continue;
                return false;
            }
            const float cx0 = std::max(0.0f, (c.ClipRect.x - off.x) * sc.x);
            const float cy0 = std::max(0.0f, (c.ClipRect.y - off.y) * sc.y);
            const float cx1 = std::min(float(g.fbW), (c.ClipRect.z - off.x) * sc.x);
            const float cy1 = std::min(float(g.fbH), (c.ClipRect.w - off.y) * sc.y);
            if (cx1 <= cx0 || cy1 <= cy0) continue;  // the renderer skips it too
            const Scissor scissor = scissorOf(c.ClipRect, off, sc, g.fbH);
            uint64_t cmdHash = mix64(bits2(c.ClipRect.x, c.ClipRect.y) ^ rotl(bits2(c.ClipRect.z, c.ClipRect.w), 17));
            uint64_t tex = 0;
            std::memcpy(&tex, &c.TextureId, std::min(sizeof tex, sizeof c.TextureId));
            cmdHash = mix64(cmdHash ^ tex);
            const bool solid = c.TextureId == fontTexture;
            const ImDrawIdx* idx = l->IdxBuffer.Data + c.IdxOffset;
            const ImDrawVert* V = l->VtxBuffer.Data;
            const unsigned vo = c.VtxOffset;
            for (unsigned e = 0; e + 2 < c.ElemCount;) {
                const unsigned i0 = idx[e] + vo, i1 = idx[e + 1] + vo, i2 = idx[e + 2] + vo;
                if (i0 >= unsigned(nv) || i1 >= unsigned(nv) || i2 >= unsigned(nv)) {
                    e += 3;
                    continue;
                }
                // A filled rectangle is two triangles (a b c) (a c d) over its four corners:
                // taken together, the tiles it covers whole are known without edge tests.
                unsigned i3 = i2;
                bool rect = false;
                if (e + 5 < c.ElemCount && idx[e + 3] + vo == i0 && idx[e + 4] + vo == i2 && idx[e + 5] + vo < unsigned(nv)) {
                    i3 = idx[e + 5] + vo;
                    const ImVec2 a = V[i0].pos, b = V[i1].pos, q = V[i2].pos, d = V[i3].pos;
                    rect = axisRect(a, b, q, d);
                }
                if (!rect) i3 = i2;
                e += rect ? 6 : 3;
                const ImVec2 a = V[i0].pos, b = V[i1].pos, d = V[i2].pos, q = V[i3].pos;
                const float ux0 = (std::min({a.x, b.x, d.x, q.x}) - off.x) * sc.x, ux1 = (std::max({a.x, b.x, d.x, q.x}) - off.x) * sc.x;
                const float uy0 = (std::min({a.y, b.y, d.y, q.y}) - off.y) * sc.y, uy1 = (std::max({a.y, b.y, d.y, q.y}) - off.y) * sc.y;
                float x0 = ux0, x1 = ux1, y0 = uy0, y1 = uy1;
                x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
                if (!(x1 >= x0 && y1 >= y0)) continue;  // outside its clip rectangle (or not a number)
                // One pixel of margin: a pixel is lit by its centre, and the clip is cut to whole pixels.
                const int tx0 = std::max(0, int(std::floor((x0 - 1.0f) / T)));
                const int ty0 = std::max(0, int(std::floor((y0 - 1.0f) / T)));
                const int tx1 = std::min(g.cols - 1, int(std::floor((x1 + 1.0f) / T)));
                const int ty1 = std::min(g.rows - 1, int(std::floor((y1 + 1.0f) / T)));
                uint64_t th = mix64(g.vertexHash[i0] ^ rotl(g.vertexHash[i1], 21) ^ rotl(g.vertexHash[i2], 42) ^ cmdHash);
                if (rect) th = mix64(th ^ rotl(g.vertexHash[i3], 7));
                const bool opaque = solid && x1 - x0 >= T && y1 - y0 >= T && opaqueSolid(V, {i0, i1, i2, i3}, white);
                // Tiles hidden whole by an opaque fill: what was drawn before it there no longer shows.
                int hx0 = 1, hx1 = 0, hy0 = 1, hy1 = 0;
                if (opaque && rect) {  // a pixel is filled when its centre lies inside
                    const int K = DamageGrid::kTile;
                    const int px0 = std::max({int(std::ceil(ux0)), scissor.x0, 0}), px1 = std::min(int(std::floor(ux1)), scissor.x1);
                    const int py0 = std::max({int(std::ceil(uy0)), scissor.y0, 0}), py1 = std::min(int(std::floor(uy1)), scissor.y1);
                    hx0 = (px0 + K - 1) / K, hx1 = px1 / K - 1;
                    hy0 = (py0 + K - 1) / K, hy1 = py1 / K - 1;
                }
                const bool edgeTests = opaque && !rect;
                const Edges edges = edgeTests ? Edges(fbPos(a, off, sc), fbPos(b, off, sc), fbPos(d, off, sc)) : Edges();
                for (int ty = ty0; ty <= ty1; ++ty) {
                    uint64_t* row = g.current.data() + size_t(ty) * size_t(g.cols);
                    const bool rowHidden = ty >= hy0 && ty <= hy1;
                    for (int tx = tx0; tx <= tx1; ++tx) {
                        const bool hidden = rowHidden ? tx >= hx0 && tx <= hx1
                                                      : edgeTests && tileInside(tx, ty, scissor) && edges.coversTile(tx, ty);
                        row[tx] = combine(hidden ? kEmptyTile : row[tx], th);
                    }
                }
            }
        }
    }
    return true;
}

static long long area(const DamageRect& r) { return (long long)r.width() * r.height(); }

static DamageRect unite(const DamageRect& a, const DamageRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Damaged tiles into rectangles: runs along each row, runs of equal extent in
// consecutive rows joined, then the pair that wastes the least area merged
// until few enough remain.
static void gatherRects(const DamageGrid& g, std::vector<DamageRect>& out) {
    out.clear();
    const int T = DamageGrid::kTile;
    std::vector<DamageRect> open;  // rectangles that reached the previous row
    for (int ty = 0; ty < g.rows; ++ty) {
        std::vector<DamageRect> next;
        const uint8_t* row = g.damaged.data() + size_t(ty) * size_t(g.cols);
        for (int tx = 0; tx < g.cols;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < g.cols && row[end]) ++end;
            DamageRect r{tx * T, ty * T, end * T, (ty + 1) * T};
            auto same = std::find_if(open.begin(), open.end(), [&](const DamageRect& o) { return o.x0 == r.x0 && o.x1 == r.x1; });
            if (same != open.end()) {
                r.y0 = same->y0;
                open.erase(same);
            }
            next.push_back(r);
            tx = end;
        }
        out.insert(out.end(), open.begin(), open.end());  // these stop here
        open.swap(next);
    }
    out.insert(out.end(), open.begin(), open.end());
    if (out.size() > 64) {  // scattered all over: one rectangle around them all
        DamageRect all = out[0];
        for (const DamageRect& r : out) all = unite(all, r);
        out.assign(1, all);
    }
    while (out.size() > size_t(DamageGrid::kMaxRects)) {
        size_t bi = 0, bj = 1;
        long long best = -1;
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j) {
                const long long waste = area(unite(out[i], out[j])) - area(out[i]) - area(out[j]);
                if (best < 0 || waste < best) best = waste, bi = i, bj = j;
            }
        out[bi] = unite(out[bi], out[bj]);
        out.erase(out.begin() + long(bj));
    }
    for (DamageRect& r : out) r.x1 = std::min(r.x1, g.fbW), r.y1 = std::min(r.y1, g.fbH);
}

void findDamage(DamageGrid& g, const ImDrawData* dd, int fbW, int fbH, std::vector<DamageRect>& out) {
    out.clear();
    if (fbW <= 0 || fbH <= 0) {
        g.havePrevious = false;
        return;
    }
    if (fbW != g.fbW || fbH != g.fbH) {
        g.fbW = fbW, g.fbH = fbH;
        g.cols = (fbW + DamageGrid::kTile - 1) / DamageGrid::kTile;
        g.rows = (fbH + DamageGrid::kTile - 1) / DamageGrid::kTile;
        g.previous.assign(size_t(g.cols) * size_t(g.rows), 0);
        g.current.assign(g.previous.size(), 0);
        g.damaged.assign(g.previous.size(), 0);
        g.havePrevious = false;
    }
    const bool seen = hashTiles(g, dd);
    const bool whole = !g.havePrevious || !seen;
    g.previous.swap(g.current);
    g.havePrevious = seen;
    if (whole) {
        wholeFramebuffer(g, out);
        return;
    }
    size_t count = 0;
    for (size_t i = 0; i < g.previous.size(); ++i) count += (g.damaged[i] = g.previous[i] != g.current[i]);
    if (count == 0) return;
    if (count * 2 > g.previous.size()) {  // most of the window: one full redraw is cheaper than pieces
        wholeFramebuffer(g, out);
        return;
    }
    gatherRects(g, out);
}

}  // namespace qd

namespace qd {

RegionDraw::~RegionDraw() {
    for (ImDrawList* l : lists) IM_DELETE(l);
}

// Where the last opaque solid rectangle that fills all of r begins: nothing
// drawn before it shows there, so a redraw of r can start at it.
struct Cover {
    int list = 0, cmd = 0;
    unsigned elem = 0;
};
static Cover lastCover(const ImDrawData* src, const DamageRect& r) {
    Cover cover;
    const ImVec2 off = src->DisplayPos, sc = src->FramebufferScale;
    const int fbH = int(std::lround(src->DisplaySize.y * sc.y));
    const ImTextureID fontTexture = ImGui::GetIO().Fonts->TexID;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int li = 0; li < src->CmdListsCount; ++li) {
        const ImDrawList* l = src->CmdLists[li];
        const ImDrawVert* V = l->VtxBuffer.Data;
        const unsigned nv = unsigned(l->VtxBuffer.Size);
        for (int ci = 0; ci < l->CmdBuffer.Size; ++ci) {
            const ImDrawCmd& c = l->CmdBuffer[ci];
            if (c.UserCallback || c.TextureId != fontTexture) continue;
            const Scissor s = scissorOf(c.ClipRect, off, sc, fbH);
            if (s.x0 > r.x0 || s.y0 > r.y0 || s.x1 < r.x1 || s.y1 < r.y1) continue;
            const ImDrawIdx* idx = l->IdxBuffer.Data + c.IdxOffset;
            const unsigned vo = c.VtxOffset;
            for (unsigned e = 0; e + 2 < c.ElemCount;) {
                const unsigned i0 = idx[e] + vo, i1 = idx[e + 1] + vo, i2 = idx[e + 2] + vo;
                if (e + 5 >= c.ElemCount || idx[e + 3] + vo != i0 || idx[e + 4] + vo != i2 || idx[e + 5] + vo >= nv || i0 >= nv ||
                    i1 >= nv || i2 >= nv) {
                    e += 3;
                    continue;
                }
                const unsigned i3 = idx[e + 5] + vo;
                const ImVec2 a = V[i0].pos, b = V[i1].pos, q = V[i2].pos, d = V[i3].pos;
                const bool rect = axisRect(a, b, q, d);
                if (rect && opaqueSolid(V, {i0, i1, i2, i3}, white)) {
                    const float x0 = (std::min(a.x, q.x) - off.x) * sc.x, x1 = (std::max(a.x, q.x) - off.x) * sc.x;
                    const float y0 = (std::min(a.y, q.y) - off.y) * sc.y, y1 = (std::max(a.y, q.y) - off.y) * sc.y;
                    if (std::ceil(x0) <= r.x0 && std::floor(x1) >= r.x1 && std::ceil(y0) <= r.y0 && std::floor(y1) >= r.y1)
                        cover = Cover{li, ci, e};
                }
                e += rect ? 6 : 3;
            }
        }
    }
    return cover;
}

void cutDrawData(const ImDrawData* src, const DamageRect& r, RegionDraw& out) {
    out.used.clear();
    out.data = ImDrawData();
    if (!src || !src->Valid) return;
    const Cover cover = lastCover(src, r);
    const ImVec2 off = src->DisplayPos, sc = src->FramebufferScale;
    const float rx0 = off.x + r.x0 / sc.x, ry0 = off.y + r.y0 / sc.y;
    const float rx1 = off.x + r.x1 / sc.x, ry1 = off.y + r.y1 / sc.y;
    const float margin = 1.0f / sc.x;  // a pixel, as the damage tiles allow
    for (int li = cover.list; li < src->CmdListsCount; ++li) {
        const ImDrawList* l = src->CmdLists[li];
        if (out.used.size() == out.lists.size()) out.lists.push_back(IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData()));
        ImDrawList* o = out.lists[out.used.size()];
        o->CmdBuffer.resize(0);
        o->IdxBuffer.resize(0);
        o->VtxBuffer.resize(0);
        out.remap.assign(size_t(l->VtxBuffer.Size), -1);
        const int nv = l->VtxBuffer.Size;
        for (int ci = li == cover.list ? cover.cmd : 0; ci < l->CmdBuffer.Size; ++ci) {
            const ImDrawCmd& c = l->CmdBuffer[ci];
            if (c.UserCallback) {
                ImDrawCmd k = c;
                k.IdxOffset = unsigned(o->IdxBuffer.Size), k.ElemCount = 0, k.VtxOffset = 0;
                o->CmdBuffer.push_back(k);
                continue;
            }
            ImVec4 clip(std::max(c.ClipRect.x, rx0), std::max(c.ClipRect.y, ry0), std::min(c.ClipRect.z, rx1), std::min(c.ClipRect.w, ry1));
            if (!(clip.z > clip.x && clip.w > clip.y)) continue;
            ImDrawCmd k = c;
            k.ClipRect = clip;
            k.IdxOffset = unsigned(o->IdxBuffer.Size), k.ElemCount = 0, k.VtxOffset = unsigned(o->VtxBuffer.Size);
            const ImDrawIdx* idx = l->IdxBuffer.Data + c.IdxOffset;
            for (unsigned e = li == cover.list && ci == cover.cmd ? cover.elem : 0; e + 2 < c.ElemCount; e += 3) {
                const unsigned t[3] = {idx[e] + c.VtxOffset, idx[e + 1] + c.VtxOffset, idx[e + 2] + c.VtxOffset};
                if (t[0] >= unsigned(nv) || t[1] >= unsigned(nv) || t[2] >= unsigned(nv)) continue;
                const ImVec2 a = l->VtxBuffer.Data[t[0]].pos, b = l->VtxBuffer.Data[t[1]].pos, d = l->VtxBuffer.Data[t[2]].pos;
                if (std::max({a.x, b.x, d.x}) + margin < clip.x || std::min({a.x, b.x, d.x}) - margin > clip.z) continue;
                if (std::max({a.y, b.y, d.y}) + margin < clip.y || std::min({a.y, b.y, d.y}) - margin > clip.w) continue;
                // 16-bit indices count from the command's first vertex: a new command when they would overflow.
                if (o->VtxBuffer.Size - int(k.VtxOffset) > 65535 - 3) {
                    if (k.ElemCount > 0) o->CmdBuffer.push_back(k);
                    k.IdxOffset = unsigned(o->IdxBuffer.Size), k.ElemCount = 0, k.VtxOffset = unsigned(o->VtxBuffer.Size);
                    std::fill(out.remap.begin(), out.remap.end(), -1);
                }
                for (unsigned v : t) {
                    int& m = out.remap[v];
                    if (m < 0 || m < int(k.VtxOffset)) {
                        m = o->VtxBuffer.Size;
                        o->VtxBuffer.push_back(l->VtxBuffer.Data[v]);
                    }
                    o->IdxBuffer.push_back(ImDrawIdx(m - int(k.VtxOffset)));
                }
                k.ElemCount += 3;
            }
            if (k.ElemCount > 0) o->CmdBuffer.push_back(k);
        }
        if (o->CmdBuffer.Size == 0) continue;
        out.used.push_back(o);
        out.data.TotalVtxCount += o->VtxBuffer.Size;
        out.data.TotalIdxCount += o->IdxBuffer.Size;
    }
    out.data.Valid = true;
    out.data.CmdLists = out.used.data();
    out.data.CmdListsCount = int(out.used.size());
    out.data.DisplayPos = src->DisplayPos;
    out.data.DisplaySize = src->DisplaySize;
    out.data.FramebufferScale = src->FramebufferScale;
}

}  // namespace qd
