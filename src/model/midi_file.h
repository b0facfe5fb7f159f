// Standard MIDI Files: reading formats 0 and 1 into notes (ticks), program
// changes, track names, the tempo map and time signatures, and writing them back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

struct MidiFileNote {
    int64_t start = 0, end = 0;  // ticks, end >= start
    int channel = 0;             // 0..15 (9 is the General MIDI drum channel)
    int key = 60;
    int velocity = 100;  // 1..127
};

struct MidiProgramChange {
    int64_t tick = 0;
    int channel = 0;
    int program = 0;
};

struct MidiTempo {
    int64_t tick = 0;
    uint32_t usPerQuarter = 500000;
};

struct MidiTimeSig {
    int64_t tick = 0;
    int num = 4, den = 4;
};

struct MidiFileTrack {
    std::string name;                  // the first track name event, else empty
    std::vector<MidiFileNote> notes;   // by start; equal starts in the file's order
    std::vector<MidiProgramChange> programs;
    int64_t endTick = 0;               // the end-of-track event's tick (at least every note's end)
};

struct MidiFile {
    int format = 1;
    int division = 960;  // ticks per quarter note, or per frame when smpteFps != 0
    int smpteFps = 0;    // 24, 25, 29 (29.97) or 30 for time-code files, else 0
    std::vector<MidiTempo> tempos;      // from every track, by tick
    std::vector<MidiTimeSig> timeSigs;  // from every track, by tick
    std::vector<MidiFileTrack> tracks;
};

// Limits a file must stay within to be read: a larger or longer file is refused
// with one message rather than half read.
inline constexpr size_t kMidiMaxFileBytes = size_t(32) << 20;
inline constexpr int kMidiMaxTracks = 1024;
inline constexpr double kMidiMaxSeconds = 86400.0;  // a day of music

// Parses a whole file held in memory; never reads outside [data, data + size).
// Running status, note-on with velocity 0 as note-off, and overlapping notes of
// one key (each note-off ends the earliest note still sounding on that key and
// channel) are handled; notes still sounding at the end of their track end there.
// On failure `msg` holds one line saying why.
bool midiReadMemory(const uint8_t* data, size_t size, MidiFile& out, std::string& msg);
bool midiReadFile(const std::string& path, MidiFile& out, std::string& msg);

// The file's bytes: format 1 (format 0 when `f.format` is 0 and it has one track),
// the first track carrying the tempos and time signatures; every track starts with
// its name, then program changes, then notes (note-offs written as note-ons with
// velocity 0, with running status).
std::vector<uint8_t> midiWriteBytes(const MidiFile& f);

// Ticks to seconds under a file's tempo map (120 BPM until its first tempo event).
struct MidiTempoMap {
    struct Segment {
        int64_t tick;
        double sec;
        double secPerTick;
    };
    std::vector<Segment> segments;  // by tick, the first at tick 0

    explicit MidiTempoMap(const MidiFile& f);
    double seconds(int64_t tick) const;
};

}  // namespace qd
