// Edits of the song as a whole that need no window.
#pragma once
#include "model/project.h"

namespace qd {

// Time signatures the transport bar offers, and the limits of any other.
inline constexpr int kTimeSigNumMax = 32;
bool validTimeSignature(int num, int den);  // 1..32 over 1, 2, 4, 8, 16 or 32

// Sets the time signature. Notes keep their times in seconds; pattern instances
// keep their length in bars, so it follows the new bar. False (nothing changed)
// for an invalid or unchanged signature.
bool changeTimeSignature(Project& p, int num, int den);

}  // namespace qd
