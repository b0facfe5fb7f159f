// Edits of audio clips that need no window: cutting, the commits of a move,
// trim or fade drag, and the lookups they share. Each changes the project only;
// the App wraps it in an undo step and sets the selection from what it returns.
#pragma once
#include <unordered_map>
#include <vector>

#include "model/project.h"

namespace qd {

// Clip id -> index in Project::clips, for edits that visit many clips.
std::unordered_map<int, size_t> clipIndexMap(const Project& p);

// The earliest anchor T >= t at which the block T + g .. T + h overlaps no clip
// on the track: each overlapping clip pushes T to its end - g.
double firstFreeAnchor(const Project& p, int trackId, double t, double g, double h);

// Source point at a timeline offset into the clip: forwards from srcStart, or
// backwards from srcEnd for a reversed clip, kept inside the section.
double sourcePoint(const Clip& c, double offset);
// Source seconds per timeline second of the clip's current section.
double sectionSpeed(const Clip& c);

// Cuts the clip at index ci at time t (both pieces longer than 0 checked by the
// caller). The clip keeps the left piece; the right piece is added as a new clip
// (listed after it on its track) whose id is returned.
int cutClipAt(Project& p, size_t ci, double t);
// Splits clip `clipId` at t when both pieces are longer than 1 ms; returns the
// right piece's id, 0 when nothing was cut.
int splitClip(Project& p, int clipId, double t);
// Cuts every audio clip that t crosses; returns the right pieces' ids.
std::vector<int> cutAllAt(Project& p, double t);
// The knife: cuts every audio clip at a and b where they fall inside it. Returns
// the ids of all pieces of the clips that were cut (the left piece keeps the id).
std::vector<int> knifeCut(Project& p, double a, double b);

// A move drag's release: the clips as they were at the press move by `delta`
// seconds, and onto the track at `targetLane` when that is an audio track.
void commitClipMove(Project& p, const std::vector<Clip>& atPress, float delta, int targetLane);
// A trim drag's release: `clipId` (its press copy among `atPress`) takes the new
// start and length at its left or right edge, its source section following; the
// other clips of `atPress` move by the same amount the edge moved.
void commitClipTrim(Project& p, const std::vector<Clip>& atPress, int clipId, bool leftEdge, float newStart,
                    float newLength);
// A fade drag's release; returns the clip, nullptr when it is gone.
const Clip* commitClipFade(Project& p, int clipId, bool fadeIn, float length);

}  // namespace qd
