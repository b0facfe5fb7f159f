// Knob and transpose gestures of the track inspector: the live value while
// held, one undo step at the release.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "ui/midi/inspector_rules.h"

namespace qd {

bool presetFilterMatches(const std::string& label, const char* filter) {
    if (!filter || !*filter) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::string needle(filter);
    return std::search(label.begin(), label.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != label.end();
}

std::vector<const MidiNote*> notesByStart(const Track& t, int pattern) {
    std::vector<const MidiNote*> order;
    order.reserve(t.notes.size());
    for (const MidiNote& n : t.notes)
        if (n.pattern == pattern) order.push_back(&n);
    std::stable_sort(order.begin(), order.end(),
                     [](const MidiNote* x, const MidiNote* y) { return x->start < y->start; });
    return order;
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
    KnobGesture& k = app.inspector.knob;
    k.track = trackId;
    k.index = index;
    k.atPress = storedValue(app, trackId, index);
    k.yAtPress = mouseY;
    k.live = k.atPress;
}

void knobHeld(App& app, float mouseY, bool fine) {
    KnobGesture& k = app.inspector.knob;
    if (k.index < 0) return;
    k.live = knobDragValue(k.atPress, mouseY - k.yAtPress, fine);
}

void knobRelease(App& app) {
    KnobGesture& k = app.inspector.knob;
    if (k.index < 0) return;
    if (k.live != k.atPress) setTrackSynthParam(app, k.track, k.index, k.live);
    k = KnobGesture();
}

void knobDoubleClick(App& app, int trackId, int index) {
    if (storedValue(app, trackId, index) != 0) setTrackSynthParam(app, trackId, index, 0);
}

float knobShownValue(const App& app, int trackId, int index) {
    const KnobGesture& k = app.inspector.knob;
    if (k.index == index && k.track == trackId) return k.live;
    return storedValue(app, trackId, index);
}

bool knobActive(const App& app) { return app.inspector.knob.index >= 0; }

void transposeFrame(App& app, int trackId, bool held, int value) {
    const Track* t = app.project.trackById(trackId);
    if (!t) return;
    TransposeGesture& g = app.inspector.transpose;
    if (held) {
        if (!g.active) {
            g.active = true;
            g.track = trackId;
            g.before = t->transpose;
        }
        g.current = value;
        return;
    }
    if (g.active) {
        const TransposeGesture was = g;
        g = TransposeGesture();
        if (value != was.before) setTrackTranspose(app, was.track, value);
        return;
    }
    if (value != t->transpose) setTrackTranspose(app, trackId, value);  // typed or nudged without holding
}

int transposeShown(const App& app, int trackId) {
    const TransposeGesture& g = app.inspector.transpose;
    if (g.active && g.track == trackId) return g.current;
    const Track* t = app.project.trackById(trackId);
    return t ? t->transpose : 0;
}

}  // namespace qd
