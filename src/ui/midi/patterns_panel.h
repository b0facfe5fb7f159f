// The drum grid's rules, apart from its drawing. The panel's state, with the
// centres of its buttons in the last frame, is App::patterns (view/patterns_state.h).
#pragma once
#include <cstddef>

#include "view/patterns_state.h"

namespace qd {

struct App;
struct Track;

// One bar / 16 at the grid's tempo; 0 without a tempo.
float drumStepLength(const App& app);
// Id of the note that lights step `step` (0..15) of drum row `row`, 0 when none.
int drumStepNote(const App& app, const Track& t, int row, int step);
// Adds the step's note, or deletes the one that lights it (one undo step either way).
void toggleDrumStep(App& app, int trackId, int row, int step);
// Bars the pattern spans (at least 1) and its number of instances, for the list's summary.
float patternBars(const App& app, const Track& t);
size_t instanceCount(const App& app, int trackId);

}  // namespace qd

namespace qd {

// The selected MIDI track's pattern list (pattern_list.cpp): a click edits a pattern,
// a drag onto the track's lane places it, double-click renames; duplicate, delete
// and "+ New" buttons.
void drawPatternList(App& app);

}  // namespace qd
