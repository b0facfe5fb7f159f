// Appending integers to a byte list in a fixed byte order: little-endian for
// RIFF/WAV and zip, big-endian for MP4 boxes and FLAC picture blocks.
#pragma once
#include <cstdint>
#include <vector>

namespace qd {

inline void putLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putLe32(std::vector<uint8_t>& b, uint32_t v) {
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}
inline void putBe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void putBe32(std::vector<uint8_t>& b, uint32_t v) {
    putBe16(b, v >> 16);
    putBe16(b, v & 0xFFFF);
}
// Four ASCII characters as they are (chunk ids, box types).
inline void putTag(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

}  // namespace qd
