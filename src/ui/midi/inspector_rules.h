// The track inspector's gesture rules apart from its drawing: synth knobs and
// the transpose slider. Their state, with where the knobs were drawn in the
// last frame, is App::inspector (view/inspector_state.h).
#pragma once
#include <string>
#include <vector>

#include "view/inspector_state.h"

namespace qd {

struct App;
struct MidiNote;
struct Track;

// True when `label` contains `filter` (ASCII letters in either case); an empty filter matches all.
bool presetFilterMatches(const std::string& label, const char* filter);

// The notes of the NOTES tab: those of pattern `pattern`, ordered by start time.
std::vector<const MidiNote*> notesByStart(const Track& t, int pattern);

inline constexpr const char* kKnobLabels[4] = {"CUT", "RES", "ATK", "REL"};

// Text shown under knob `index` for `value` ("OFF", "693 Hz", "50%", "0.60 s").
void knobValueText(char* buf, int size, int index, float value);
// Value while a knob is dragged `dy` pixels down from the press (negative: up).
float knobDragValue(float atPress, float dy, bool fine);

// Knob gestures: press, held frames, release (one "Synth param" step when changed),
// double-click reset. The live value of a held knob is knobLiveValue.
void knobPress(App& app, int trackId, int index, float mouseY);
void knobHeld(App& app, float mouseY, bool fine);
void knobRelease(App& app);
void knobDoubleClick(App& app, int trackId, int index);
// The value to show for knob `index` of `trackId`: the live value while it is held.
float knobShownValue(const App& app, int trackId, int index);
bool knobActive(const App& app);

// Transpose slider: `held` says whether the slider is held this frame, `value`
// is its value. Records one "Set transpose" step at the release when it changed.
void transposeFrame(App& app, int trackId, bool held, int value);
// The value the slider shows for `trackId`.
int transposeShown(const App& app, int trackId);

}  // namespace qd
