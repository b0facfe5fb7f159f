// Shared helpers of the export tests: byte searches and readers, test signals
// (folders and whole-file reads come from support/files.h).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"

namespace qdtest {

inline bool contains(const std::vector<uint8_t>& hay, const std::string& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

inline std::vector<float> sine(double hz, float amp, int rate, size_t n) {
    std::vector<float> s(n);
    for (size_t k = 0; k < n; ++k) s[k] = (float)(std::sin(2 * M_PI * hz * (double)k / rate) * amp);
    return s;
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t p) {
    return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | (uint32_t)b[p + 3] << 24;
}

}  // namespace qdtest

namespace qdtest {
inline uint32_t rd32be(const std::vector<uint8_t>& b, size_t p) {
    return (uint32_t)b[p] << 24 | (uint32_t)b[p + 1] << 16 | (uint32_t)b[p + 2] << 8 | b[p + 3];
}
}  // namespace qdtest
