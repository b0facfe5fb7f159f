// Writes the MIDI reader fuzzer's seed corpus into the folder given as argument:
// a format-1 song with a tempo change, names, programs and a drum track, and a
// format-0 file with running status and overlapping notes of one key.
#include <cstdio>
#include <string>
#include <vector>

#include "model/midi_file.h"

static void write(const std::string& path, const std::vector<uint8_t>& b) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    qd::MidiFile song;
    song.division = 480;
    song.tempos = {{0, 500000}, {960, 400000}};
    song.timeSigs = {{0, 3, 4}};
    song.tracks.resize(3);
    song.tracks[0].name = "Song";
    song.tracks[1].name = "Bass";
    song.tracks[1].programs = {{0, 1, 33}};
    song.tracks[1].notes = {{0, 240, 1, 40, 100}, {240, 720, 1, 40, 90}, {480, 960, 1, 43, 80}};
    song.tracks[2].name = "Kit";
    song.tracks[2].notes = {{0, 60, 9, 36, 127}, {480, 540, 9, 38, 100}};
    write(dir + "/song.mid", qd::midiWriteBytes(song));
    qd::MidiFile one;
    one.format = 0;
    one.division = 96;
    one.tracks.resize(1);
    one.tracks[0].notes = {{0, 96, 0, 60, 64}, {48, 144, 0, 60, 65}, {96, 96, 2, 70, 1}};
    write(dir + "/format0.mid", qd::midiWriteBytes(one));
    one.smpteFps = 25;
    one.division = 40;
    write(dir + "/timecode.mid", qd::midiWriteBytes(one));
    return 0;
}
