// Band-limited reading of a sample at any position and speed: a Kaiser-windowed
// sinc, widened by the speed when a sample is played faster than it was
// recorded so that nothing above the new Nyquist frequency folds back into
// the audible band. For each speed a bank of the kernel's phases is made once
// (away from the audio thread); reading is two short dot products and
// allocates nothing.
#pragma once
#include <cstddef>
#include <vector>

namespace qd {

// Zero crossings of the kernel on each side (at speed 1: 2 * kSincZeros taps).
inline constexpr int kSincZeros = 16;
// Phases per source sample in a bank (reading interpolates between two).
inline constexpr int kSincPhases = 256;
// Partial sums of a reading: rows are padded to a multiple of it so that the
// dot products run in vector registers.
inline constexpr int kSincLanes = 8;

struct SincBank {
    double speed = 1;
    int taps = 0;             // coefficients per phase: the kernel's, then zeros up to a multiple of kSincLanes
    int half = 0;             // the kernel's taps on each side of the position
    std::vector<float> coef;  // (kSincPhases + 1) rows of `taps`: row p is the kernel at fraction p / kSincPhases
};

// The bank for a speed (source samples per output sample; the sign is ignored).
SincBank makeSincBank(double speed);

// The value of data[0..n) at fractional position pos; samples outside [0, n) count as silence.
float sincRead(const SincBank& bank, const float* data, long n, double pos);

}  // namespace qd
