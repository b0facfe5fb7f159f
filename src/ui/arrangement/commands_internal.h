// Helpers shared by the arrangement editing commands.
#pragma once
#include <unordered_map>

#include "model/project.h"

namespace qd {

// Clip id -> index in Project::clips, for commands that visit many clips.
std::unordered_map<int, size_t> clipIndexMap(const Project& p);

// The earliest anchor T >= t at which the block T + g .. T + h overlaps no clip
// on the track: each overlapping clip pushes T to its end - g.
double firstFreeAnchor(const Project& p, int trackId, double t, double g, double h);

}  // namespace qd
