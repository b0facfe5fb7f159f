// Time-stretch edits of audio clips and the tempo of samples: the stretch of a
// clip (its length changes, its pitch stays), fitting a clip to whole bars,
// clips that follow the song's tempo, and the tempo guessed from a loop's length.
#pragma once
#include "model/project.h"

namespace qd {

// The stretch that makes the clip last `seconds` at its speed (clamped to the
// ratios a clip may take).
float stretchForLength(const Clip& c, double seconds);
// Sets the clip's stretch; its length follows, its start, source and pitch stay.
void setClipStretch(Clip& c, float ratio);
// Stretches the clip to last `bars` bars of the song.
void fitClipToBars(const Project& p, Clip& c, int bars);
// The whole number of bars nearest the clip's length (at least 1).
int nearestBars(const Project& p, const Clip& c);

// Sets whether the clip follows the song's tempo; turning it on for a sample
// with a tempo stretches the clip to play at the song's tempo.
void setFollowTempo(const Project& p, Clip& c, bool on);
// After the song's tempo changed from `oldBpm` to p.bpm: each clip that follows
// it keeps its place in bars and is stretched to the new tempo.
void retimeFollowingClips(Project& p, float oldBpm);

// A loop's tempo from its length: the whole-number tempos between 70 and 180 bpm
// (within 0.05) at which `seconds` is a whole number of bars (of `beatsPerBar`
// quarter beats). Loops are mostly cut to 1, 2, 4, 8... bars: the tempos of such
// counts come first; among them (else among all) the one nearest 120 bpm by
// ratio. 0 when there is none.
float guessLoopTempo(double seconds, double beatsPerBar);

}  // namespace qd
