// Spectra for measuring aliases and images: a 4-term Blackman-Harris window and a
// plain DFT, with tones placed on bins so that the window alone sets their width.
#pragma once
#include <cstddef>
#include <vector>

namespace qdtest {

// Half width of a tone's peak on a bin under the window, in bins.
inline constexpr int kSpectrumLobe = 4;

// Magnitudes of bins 0..n/2 of `x[0..n)`, the window's gain divided out: a sine of
// amplitude A on a bin reads A there.
std::vector<double> windowedSpectrum(const float* x, size_t n);

// The loudest bin outside the peak around `bin`, relative to that bin, in dB;
// its bin in `where`.
double worstProductDb(const std::vector<double>& mag, int bin, int* where = nullptr);

}  // namespace qdtest
