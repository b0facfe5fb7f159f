// Frame pacing: the clock the program runs on and the fingerprint that tells
// whether a frame changed (the functions that use them are App's, frame_pacing.cpp).
#pragma once
#include <cstdint>

struct ImDrawData;

namespace qd {

// Seconds from a steady clock (never 0), the transport's default clock.
double steadySeconds();

// A fingerprint of everything a frame draws; equal for frames that look the same.
uint64_t drawDataHash(const ImDrawData* dd);

}  // namespace qd
