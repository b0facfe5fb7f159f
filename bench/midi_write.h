// Writing small format-0 MIDI files for the benchmarks that hand the same notes
// to FluidSynth (480 ticks per beat).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

inline void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// Variable-length quantity (delta times).
inline void putVar(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) b.push_back(tmp[--n]);
}

// Writes a format-0 file holding `track` (events ending with the end-of-track meta event).
inline bool writeMidiFile(const char* path, const std::vector<uint8_t>& track) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    put(file, 6, 4);
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, 480, 2);
    for (char ch : {'M', 'T', 'r', 'k'}) file.push_back(uint8_t(ch));
    put(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace bench
