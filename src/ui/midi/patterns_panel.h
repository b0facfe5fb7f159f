// The drum grid's rules, apart from its drawing.
#pragma once
#include <cstddef>

namespace qd {

struct App;
struct Track;

inline constexpr int kDrumRows = 4;
inline constexpr const char* kDrumRowNames[kDrumRows] = {"Kick", "Snare", "Closed Hat", "Open Hat"};
inline constexpr int kDrumPitches[kDrumRows] = {36, 38, 42, 46};

// One bar / 16 at the grid's tempo; 0 without a tempo.
float drumStepLength(const App& app);
// Id of the note that lights step `step` (0..15) of drum row `row`, 0 when none.
int drumStepNote(const App& app, const Track& t, int row, int step);
// Adds the step's note, or deletes the one that lights it (one undo step either way).
void toggleDrumStep(App& app, int trackId, int row, int step);
// Bars the pattern spans (at least 1) and its number of instances, for the list's summary.
float patternBars(const App& app, const Track& t);
size_t instanceCount(const App& app, int trackId);
// Centres of the panel's buttons in the last frame (screen pixels), for tests and tools.
struct PatternsGeometry {
    bool drumShown = false;
    float stepX[kDrumRows][16] = {}, stepY[kDrumRows][16] = {};
    float newX = 0, newY = 0;  // "[ + New Pattern ]"
};
const PatternsGeometry& patternsGeometry();

// Forgets the panel's gesture state (tests call it between cases).
void resetPatternsPanel();

}  // namespace qd
