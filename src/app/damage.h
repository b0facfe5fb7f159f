// Which parts of the window changed between two frames. Under a software
// rasterizer most of a frame's cost is filling pixels, and while a song plays
// only the playhead, the clock and the meters change; redrawing just those
// regions keeps playback from costing a core for drawing.
//
// The window is cut into square tiles. Each tile keeps a hash of everything
// drawn over it, in drawing order: the triangles that touch it (positions,
// texture coordinates, colours), their texture and their clip rectangle. A
// tile whose hash differs from the last frame's is damaged; damaged tiles are
// gathered into a few rectangles for the renderer to redraw.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

namespace qd {

// Framebuffer pixels, top-left origin, x1/y1 exclusive.
struct DamageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

struct DamageGrid {
    static constexpr int kTile = 16;   // pixels per tile side
    static constexpr int kMaxRects = 5;  // each rectangle redraws the whole vertex list
    int fbW = 0, fbH = 0, cols = 0, rows = 0;
    std::vector<uint64_t> previous, current;
    std::vector<uint64_t> vertexHash;  // scratch, kept to avoid reallocating per frame
    std::vector<uint8_t> damaged;      // scratch
    bool havePrevious = false;
};

// Hashes the frame's tiles, compares them with the last call's and fills `out`
// with at most kMaxRects rectangles (inside the framebuffer) that cover every
// changed tile; empty when nothing changed. The first call, a change of
// framebuffer size and a draw callback other than a render-state reset give
// the whole framebuffer.
void findDamage(DamageGrid& grid, const ImDrawData* dd, int fbW, int fbH, std::vector<DamageRect>& out);

// The part of a frame that falls inside one rectangle: each command's clip
// rectangle cut to it, and only the triangles that reach into it, with their
// vertices, so a redraw of a small region does not process the whole frame.
struct RegionDraw {
    ImDrawData data;                   // what the renderer draws; points into lists
    std::vector<ImDrawList*> lists;    // reused from frame to frame
    std::vector<ImDrawList*> used;     // the lists that hold something this time
    std::vector<int> remap;            // scratch: source vertex -> vertex in the cut list
    RegionDraw() = default;
    RegionDraw(const RegionDraw&) = delete;
    RegionDraw& operator=(const RegionDraw&) = delete;
    ~RegionDraw();
};
void cutDrawData(const ImDrawData* src, const DamageRect& r, RegionDraw& out);

// Forgets the last frame, so the next call reports the whole framebuffer.
inline void invalidateDamage(DamageGrid& grid) { grid.havePrevious = false; }

}  // namespace qd
