// Cutting clips: split under the pointer, cut every clip at a time, knife swipe
// (the cuts themselves are in doc/clip_edits.cpp).
#include <algorithm>

#include "app/app.h"
#include "doc/clip_edits.h"

namespace qd {

void App::splitAt(float t, int clipId) {
    int id = clipId ? clipId : canvas.hoverClipId;
    const Clip* c = project.clipById(id);
    if (!c || !(c->start + 0.002f < t && t < c->start + c->length - 0.002f)) return;
    doChange("Split clip", [&] {
        if (int piece = splitClip(project, id, t)) selectedClips = {piece};
    });
}

void App::sliceAllAt(double t) {
    doChange("Cut all", [&] {
        std::vector<int> pieces = cutAllAt(project, t);
        selectedClips = std::set<int>(pieces.begin(), pieces.end());
    });
}

void App::sliceRange(double a, double b) {
    if (a > b) std::swap(a, b);
    if (b - a < 0.001) return;
    bool cutAny = false;
    doChange("Knife swipe", [&] {
        std::vector<int> pieces = knifeCut(project, a, b);
        cutAny = !pieces.empty();
        if (cutAny) selectedClips = std::set<int>(pieces.begin(), pieces.end());
    });
    if (cutAny) toast("Knife cut the sample at both ends of the swipe", 3.0f);
}

}  // namespace qd
