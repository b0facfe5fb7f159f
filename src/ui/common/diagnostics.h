// Pointer calibration arithmetic and the diagnostic dumps.
#pragma once
#include <imgui.h>

#include <cstddef>

namespace qd {

struct App;

// The two calibration targets on a W x H display.
inline ImVec2 calibTarget(int step, float W, float H) {
    return step == 0 ? ImVec2(0.28f * W, 0.40f * H) : ImVec2(0.72f * W, 0.68f * H);
}

struct PointerCorrection {
    float scale = 1, offX = 0, offY = 0;
};

// The correction that maps the two raw clicks onto the two targets; false when
// the clicks lie 40 px or less apart on either axis. Each axis' scale is kept
// within 0.2..4 before the two are averaged.
bool calibrationFromClicks(float W, float H, ImVec2 first, ImVec2 second, PointerCorrection& out);

// Scale the overlay suggests: 1 / framebuffer scale, else 1 / content scale,
// when above 1.01; 0 when there is nothing to suggest.
float suggestedPointerScale(float framebufferScaleX, float contentScaleX);

// The overlay's gesture line: the arrangement's drag mode and hover targets, the
// sample drag and the largest squared distance the left button has been dragged.
void pointerGestureLine(const App& app, float dragDist2, char* out, std::size_t size);

// Writes "dorv_layout.txt" in the settings folder: every active ImGui window
// with its position, size and visibility. Nothing when it cannot be opened.
void dumpLayoutToFile();

// With QD_LAYOUT_FILE set: when the shown top-level windows (panels, menus,
// popups, tooltips) moved, opened or closed since the last frame, rewrites that
// file with one line per window, "x y w h name", in window pixels, back to front.
void writeLayoutFile(App& app);

}  // namespace qd
