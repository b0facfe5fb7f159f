// Cutting clips: split under the pointer, cut every clip at a time, knife swipe
// (the cuts themselves are in doc/clip_edits.cpp).
#include <algorithm>

#include "app/app.h"
#include "doc/clip_edits.h"

namespace qd {

void splitAt(App& app, float t, int clipId) {
    int id = clipId ? clipId : app.canvas.hoverClipId;
    const Clip* c = app.project.clipById(id);
    if (!c || !(c->start + 0.002f < t && t < c->start + c->length - 0.002f)) return;
    app.doChange("Split clip", [&] {
        if (int piece = splitClip(app.project, id, t)) app.selectedClips = {piece};
    });
}

void sliceAllAt(App& app, double t) {
    app.doChange("Cut all", [&] {
        std::vector<int> pieces = cutAllAt(app.project, t);
        app.selectedClips = std::set<int>(pieces.begin(), pieces.end());
    });
}

void sliceRange(App& app, double a, double b) {
    if (a > b) std::swap(a, b);
    if (b - a < 0.001) return;
    bool cutAny = false;
    app.doChange("Knife swipe", [&] {
        std::vector<int> pieces = knifeCut(app.project, a, b);
        cutAny = !pieces.empty();
        if (cutAny) app.selectedClips = std::set<int>(pieces.begin(), pieces.end());
    });
    if (cutAny) app.toast("Knife cut the sample at both ends of the swipe", 3.0f);
}

}  // namespace qd
