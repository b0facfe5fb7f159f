// The patterns of a MIDI track: list edits and the pattern an instance plays.
// Each command is one labelled undo step.
#pragma once
#include <string>

namespace qd {

struct App;

// The pattern the piano roll and the drum grid edit on `trackId`: the selected
// instance's when it is on the track, else the track's first.
int editedPattern(const App& app, int trackId);
// The piano roll and drum grid turn to the pattern: an instance of it becomes the
// current one, or none when it has none (the pattern is then remembered as chosen).
void editPattern(App& app, int trackId, int patternId);

// "New pattern": an empty pattern, selected for editing (no instance selected).
int newPattern(App& app, int trackId);
// "Duplicate pattern": a copy with its notes.
int duplicateTrackPattern(App& app, int trackId, int patternId);
// "Rename pattern"; nothing for an empty or unchanged name.
void renameTrackPattern(App& app, int trackId, int patternId, const std::string& name);
// "Delete pattern": the pattern, its notes and its instances; a track keeps its last pattern.
bool deleteTrackPattern(App& app, int trackId, int patternId);
// "Play pattern": the instance plays another pattern of its track.
void setInstancePattern(App& app, int instanceId, int patternId);
// "New pattern here": a new pattern (a copy of the instance's when `copy`) that the
// instance then plays, in one step. Returns the pattern's id.
int newPatternHere(App& app, int instanceId, bool copy);
// "Add pattern instance": an instance of the pattern at `start` (the caller snaps),
// as long as the pattern's notes or four bars, selected. Returns its id.
int placePattern(App& app, int trackId, int patternId, float start);

}  // namespace qd
