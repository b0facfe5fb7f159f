// Assembles SoundFont 2 files in memory: RIFF chunks and the header records.
// The self-test, the unit tests and the fuzzer's seed corpus build their banks with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
// A name in 20 bytes, zero-padded (cut at 20).
void putName(Bytes& b, const std::string& name);
// Four-character id, 32-bit little-endian length, the bytes, and a pad byte when odd.
Bytes riffChunk(const char* id, const Bytes& body);
// "LIST" chunk of a list type holding the given chunks.
Bytes riffList(const char* type, const std::vector<Bytes>& chunks);

struct Sf2Gen {
    uint16_t op = 0;
    uint16_t amount = 0;
};
struct Sf2Zone {
    std::vector<Sf2Gen> gens;
};
struct Sf2Inst {
    std::string name;
    std::vector<Sf2Zone> zones;
};
struct Sf2Preset {
    std::string name;
    uint16_t preset = 0, bank = 0;
    std::vector<Sf2Zone> zones;
};
struct Sf2SampleHeader {
    std::string name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
    uint8_t pitch = 60;
    int8_t correction = 0;  // cents
    uint16_t type = 1;
};
struct Sf2Build {
    std::vector<int16_t> pool;
    std::vector<Sf2SampleHeader> samples;
    std::vector<Sf2Inst> insts;
    std::vector<Sf2Preset> presets;
};

// The whole file: INFO list, sdta with smpl, pdta with the nine record chunks
// and their terminal records ("EOP", "EOI", "EOS").
Bytes buildSoundFont(const Sf2Build& b);

// A small bank: 400 pool values (the first 0.5, a 200 Hz tone at 8000 Hz),
// sample "s0" (0..399, loop 0..399, 8000 Hz, key 60) and "s1" marked as
// compressed, one instrument reaching both, one preset "Test" (bank 0, number 0).
Sf2Build testSoundFontBuild();

}  // namespace qd
