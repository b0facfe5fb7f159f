// Lookups and small rules of MIDI tracks and their pattern instances, shared by
// the MIDI commands and the panels.
#pragma once
#include "model/project.h"
#include "model/time_grid.h"

namespace qd {

// The track when it exists and is a MIDI track, else nullptr.
Track* midiTrack(Project& p, int trackId);
const Track* midiTrack(const Project& p, int trackId);

// The track's first pattern instance in the project's order, nullptr when none.
const MidiPatternClip* firstInstance(const Project& p, int trackId);

// Start of instance `current` when it is on the track, else of the track's first
// instance; `found` tells whether there was one (0 when not).
float anchorStart(const Project& p, int trackId, int current, bool* found);

// A note velocity kept within 0.05..1.
float clampVelocity(float v);

// Four bars at the grid's tempo (120 BPM when it has none), raised to the track's
// latest note end and automation time.
float defaultInstanceLength(const Track& t, const TimeGrid& grid);

}  // namespace qd
