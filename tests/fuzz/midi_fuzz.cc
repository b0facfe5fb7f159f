// libFuzzer harness: the Standard MIDI File reader on arbitrary bytes. What it
// reads must be sane (notes in order and range, within a day), and writing it
// out and reading that back must give the same notes: the same starts, keys,
// channels and velocities on every track (ends may pair differently when one
// key overlaps itself), the same tempo map and names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/midi_file.h"

namespace {

using Key = std::tuple<int64_t, int, int, int>;

std::vector<Key> starts(const qd::MidiFileTrack& t) {
    std::vector<Key> k;
    for (const qd::MidiFileNote& n : t.notes) k.emplace_back(n.start, n.channel, n.key, n.velocity);
    std::sort(k.begin(), k.end());
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qd::MidiFile f;
    std::string msg;
    if (!qd::midiReadMemory(data, size, f, msg)) {
        if (msg.rfind("MIDI file: ", 0) != 0 || msg.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (f.tracks.empty() || f.tracks.size() > size_t(qd::kMidiMaxTracks)) __builtin_trap();
    size_t notes = 0;
    const qd::MidiTempoMap map(f);
    for (const qd::MidiFileTrack& t : f.tracks) {
        notes += t.notes.size();
        for (size_t i = 0; i < t.notes.size(); ++i) {
            const qd::MidiFileNote& n = t.notes[i];
            if (n.start < 0 || n.end < n.start || n.end > t.endTick) __builtin_trap();
            if (n.channel < 0 || n.channel > 15 || n.key < 0 || n.key > 127 || n.velocity < 1 || n.velocity > 127)
                __builtin_trap();
            if (i > 0 && t.notes[i - 1].start > n.start) __builtin_trap();
        }
        if (map.seconds(t.endTick) > qd::kMidiMaxSeconds) __builtin_trap();
    }
    if (notes > size / 3) __builtin_trap();  // a note takes three bytes at the least

    const std::vector<uint8_t> bytes = qd::midiWriteBytes(f);
    qd::MidiFile back;
    if (!qd::midiReadMemory(bytes.data(), bytes.size(), back, msg)) __builtin_trap();
    if (back.tracks.size() != f.tracks.size() || back.division != f.division || back.smpteFps != f.smpteFps)
        __builtin_trap();
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        if (starts(back.tracks[i]) != starts(f.tracks[i])) __builtin_trap();
        if (back.tracks[i].name != f.tracks[i].name) __builtin_trap();
    }
    if (back.tempos.size() != f.tempos.size()) __builtin_trap();
    for (size_t i = 0; i < f.tempos.size(); ++i)
        if (back.tempos[i].tick != f.tempos[i].tick || back.tempos[i].usPerQuarter != f.tempos[i].usPerQuarter)
            __builtin_trap();
    return 0;
}
