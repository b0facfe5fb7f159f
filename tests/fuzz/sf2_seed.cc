// Writes the SoundFont fuzzer's seed corpus into the folder given as argument.
#include <cstdio>
#include <string>

#include "instruments/soundfont_build.h"

static void write(const std::string& path, const qd::Bytes& b) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    qd::Sf2Build b = qd::testSoundFontBuild();
    b.pool.resize(64);
    b.samples[0].end = 63;
    b.samples[0].loopStart = 8;
    b.samples[0].loopEnd = 40;
    write(dir + "/plain.sf2", qd::buildSoundFont(b));
    // Offsets, ranges, loop modes and a first zone that supplies defaults.
    b.insts[0].zones = {qd::Sf2Zone{{{0, 2}, {54, 3}, {58, 62}}}, qd::Sf2Zone{{{43, 0x4030}, {44, 0x7F10}, {53, 0}}},
                        qd::Sf2Zone{{{43, 0x2040}, {1, 0xFFFE}, {2, 1}, {3, 0xFFFF}, {53, 0}, {54, 1}}}};
    b.presets.push_back({"Two", 1, 128, {qd::Sf2Zone{{{43, 0x3C24}, {41, 0}}}, qd::Sf2Zone{{{41, 7}}}}});
    write(dir + "/zones.sf2", qd::buildSoundFont(b));
    // Envelopes, filter, pitch and class generators, absurd values among them, at both levels.
    b.insts[0].zones[0].gens.insert(b.insts[0].zones[0].gens.end(),
                                    {{7, 1200}, {8, 0}, {9, 960}, {11, 0x8000}, {17, 30000}, {26, 0xD000},
                                     {34, 0x7FFF}, {36, 2000}, {37, 1440}, {38, 0x8000}, {40, 1200}, {57, 9}});
    b.presets[0].zones[0].gens.insert(b.presets[0].zones[0].gens.begin(), {{48, 0x7FFF}, {8, 0x8000}, {34, 0x7FFF}});
    write(dir + "/shapes.sf2", qd::buildSoundFont(b));
    return 0;
}
