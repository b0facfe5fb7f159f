// The track inspector's own state: knob and transpose gestures and where the
// knobs were drawn. Plain data; App holds one.
#pragma once
#include <string>

namespace qd {

// Where the knobs were drawn in the last frame (screen pixels, top left of each 44 x 66 knob).
struct InspectorGeometry {
    bool knobsShown = false;
    float knobX[4] = {}, knobY[4] = {};
};

// A synth knob held since its press.
struct KnobGesture {
    int track = 0;
    int index = -1;  // -1 idle
    float atPress = 0;
    float yAtPress = 0;
    float live = 0;
};

// The transpose slider held since its press.
struct TransposeGesture {
    int track = -1;
    bool active = false;
    int before = 0;
    int current = 0;
};

struct InspectorState {
    // The track and instrument the bank list was last drawn for: when either
    // changes, the list opens the bank now in use and folds the others.
    int banksTrack = 0;
    std::string banksInstrument;
    KnobGesture knob;
    TransposeGesture transpose;
    InspectorGeometry geo;
    char presetFilter[64] = {};  // the SoundFont preset list shows the labels that contain it
};

}  // namespace qd
