// Knob and transpose gestures of the track inspector: the live value while
// held, one undo step at the release.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "ui/midi/inspector_rules.h"

namespace qd {

namespace {

struct KnobGesture {
    int track = 0;
    int index = -1;  // -1 idle
    float atPress = 0;
    float yAtPress = 0;
    float live = 0;
};
KnobGesture sKnob;
InspectorGeometry sGeo;

int sTransTrack = -1;
bool sTransActive = false;
int sTransBefore = 0;
int sTransCurrent = 0;

}  // namespace

const InspectorGeometry& inspectorGeometry() { return sGeo; }

void setInspectorKnob(int index, float x, float y) {
    if (index < 0 || index >= 4) return;
    sGeo.knobsShown = true;
    sGeo.knobX[index] = x;
    sGeo.knobY[index] = y;
}

void clearInspectorGeometry() { sGeo = InspectorGeometry(); }

std::vector<const MidiNote*> notesByStart(const Track& t) {
    std::vector<const MidiNote*> order;
    order.reserve(t.notes.size());
    for (const MidiNote& n : t.notes) order.push_back(&n);
    std::stable_sort(order.begin(), order.end(),
                     [](const MidiNote* x, const MidiNote* y) { return x->start < y->start; });
    return order;
}

void resetInspector() {
    sGeo = InspectorGeometry();
    sKnob = KnobGesture();
    sTransTrack = -1;
    sTransActive = false;
    sTransBefore = sTransCurrent = 0;
}

void knobValueText(char* buf, int size, int index, float value) {
    switch (index) {
    case 0:
        if (value <= 0.0005f) std::snprintf(buf, size_t(size), "OFF");
        else std::snprintf(buf, size_t(size), "%.0f Hz", 40.0 * std::pow(300.0, double(value)));
        break;
    case 1:
        std::snprintf(buf, size_t(size), "%.0f%%", double(value) * 100);
        break;
    default:
        std::snprintf(buf, size_t(size), "%.2f s", double(value) * 1.5);
        break;
    }
}

float knobDragValue(float atPress, float dy, bool fine) {
    return std::clamp(atPress - dy * (fine ? 0.0018f : 0.0075f), 0.0f, 1.0f);
}

namespace {
float storedValue(const App& app, int trackId, int index) {
    const Track* t = app.project.trackById(trackId);
    return t && index >= 0 && index < 4 ? t->synth[index] : 0.0f;
}
}  // namespace

void knobPress(App& app, int trackId, int index, float mouseY) {
    sKnob.track = trackId;
    sKnob.index = index;
    sKnob.atPress = storedValue(app, trackId, index);
    sKnob.yAtPress = mouseY;
    sKnob.live = sKnob.atPress;
}

void knobHeld(float mouseY, bool fine) {
    if (sKnob.index < 0) return;
    sKnob.live = knobDragValue(sKnob.atPress, mouseY - sKnob.yAtPress, fine);
}

void knobRelease(App& app) {
    if (sKnob.index < 0) return;
    if (sKnob.live != sKnob.atPress) app.setTrackSynthParam(sKnob.track, sKnob.index, sKnob.live);
    sKnob = KnobGesture();
}

void knobDoubleClick(App& app, int trackId, int index) {
    if (storedValue(app, trackId, index) != 0) app.setTrackSynthParam(trackId, index, 0);
}

float knobShownValue(const App& app, int trackId, int index) {
    if (sKnob.index == index && sKnob.track == trackId) return sKnob.live;
    return storedValue(app, trackId, index);
}

bool knobActive() { return sKnob.index >= 0; }

void transposeFrame(App& app, int trackId, bool held, int value) {
    const Track* t = app.project.trackById(trackId);
    if (!t) return;
    if (held) {
        if (!sTransActive) {
            sTransActive = true;
            sTransTrack = trackId;
            sTransBefore = t->transpose;
        }
        sTransCurrent = value;
        return;
    }
    if (sTransActive) {
        sTransActive = false;
        const int track = sTransTrack;
        sTransTrack = -1;
        if (value != sTransBefore) app.setTrackTranspose(track, value);
        return;
    }
    if (value != t->transpose) app.setTrackTranspose(trackId, value);  // typed or nudged without holding
}

int transposeShown(const App& app, int trackId) {
    if (sTransActive && sTransTrack == trackId) return sTransCurrent;
    const Track* t = app.project.trackById(trackId);
    return t ? t->transpose : 0;
}

}  // namespace qd
