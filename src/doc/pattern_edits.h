// A MIDI track's patterns: which one an edit goes to and the pure edits of the
// list (new, duplicate, rename, delete, the pattern an instance plays).
#pragma once
#include <string>

#include "model/project.h"

namespace qd {

// The pattern the editors work on: the one instance `selectedInstance` plays when it
// is on the track, else the track's first pattern (0 when the track is not MIDI).
int editedPattern(const Project& p, int trackId, int selectedInstance);

// "Pattern N" with the first N no pattern of the track is named.
std::string freshPatternName(const Track& t);

// Adds an empty pattern (named `name`, or a fresh name when empty); its id, 0 when
// the track is not a MIDI track.
int addPattern(Project& p, int trackId, const std::string& name);

// Adds a copy of pattern `patternId` with copies of its notes, named "<name> copy",
// after the original; its id, 0 when there is no such pattern.
int duplicatePattern(Project& p, int trackId, int patternId);

// False when there is no such pattern or the name is empty.
bool renamePattern(Project& p, int trackId, int patternId, const std::string& name);

// Removes the pattern, its notes and the instances that play it. A track keeps at
// least one pattern: false for its last one (and for a pattern it lacks).
bool deletePattern(Project& p, int trackId, int patternId);

// Points the instance at a pattern of its track; false when either is missing.
bool setInstancePattern(Project& p, int instanceId, int patternId);

// Seconds the notes of a pattern reach (0 when none).
float patternEnd(const Track& t, int patternId);

}  // namespace qd
