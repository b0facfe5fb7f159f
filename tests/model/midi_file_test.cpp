// The Standard MIDI File reader on files written byte by byte here (both
// formats, running status, note-on velocity 0, overlapping keys, tempo changes,
// time code), hostile headers and events, and the writer read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/midi_file.h"

using namespace qd;

namespace {

using Bytes = std::vector<uint8_t>;

void be(Bytes& b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

Bytes header(int format, int tracks, int division) {
    Bytes b = {'M', 'T', 'h', 'd'};
    be(b, 6, 4);
    be(b, uint32_t(format), 2);
    be(b, uint32_t(tracks), 2);
    be(b, uint32_t(division), 2);
    return b;
}

// A track chunk around raw event bytes (the end-of-track event is the caller's).
void chunk(Bytes& file, const Bytes& events) {
    for (char c : {'M', 'T', 'r', 'k'}) file.push_back(uint8_t(c));
    be(file, uint32_t(events.size()), 4);
    file.insert(file.end(), events.begin(), events.end());
}

Bytes file(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes f = header(format, int(tracks.size()), division);
    for (const Bytes& t : tracks) chunk(f, t);
    return f;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Note {
    size_t track;
    int channel, key, velocity;
    int64_t start, end;
};

std::vector<Note> notesOf(const MidiFile& f) {
    std::vector<Note> out;
    for (size_t t = 0; t < f.tracks.size(); ++t)
        for (const MidiFileNote& n : f.tracks[t].notes) out.push_back({t, n.channel, n.key, n.velocity, n.start, n.end});
    return out;
}

bool operator==(const Note& a, const Note& b) {
    return a.track == b.track && a.channel == b.channel && a.key == b.key && a.velocity == b.velocity &&
           a.start == b.start && a.end == b.end;
}

std::ostream& operator<<(std::ostream& o, const Note& n) {
    return o << "{t" << n.track << " ch" << n.channel << " k" << n.key << " v" << n.velocity << " " << n.start << ".."
             << n.end << "}";
}

}  // namespace

TEST(MidiFileRead, TableOfFilesGivesTheirNotes) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<Note> notes;
    } cases[] = {
        {"format 0: running status, velocity-0 note-offs, a drum channel",
         file(0, 480,
              {Bytes{0x00, 0xC0, 33,                     // program 33 on channel 1
                     0x00, 0x90, 60, 100, 0x00, 64, 90,  // two note-ons, the second by running status
                     0x83, 0x60, 60, 0,                  // 480 ticks later: note-on vel 0 (running)
                     0x00, 64, 0,                        //   and another
                     0x00, 0x99, 36, 127,                // drum hit on channel 10
                     0x78, 0x89, 36, 64} +               // 120 later: a real note-off
                   kEnd}),
         {{0, 0, 60, 100, 0, 480}, {0, 0, 64, 90, 0, 480}, {0, 9, 36, 127, 480, 600}}},
        {"format 1: tempo track, named tracks, 0x80 note-offs",
         file(1, 96,
              {Bytes{0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20} + kEnd,
               Bytes{0x00, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd', 0x00, 0x92, 72, 50, 0x60, 0x82, 72, 0} + kEnd,
               Bytes{0x30, 0x93, 40, 70, 0x30, 0x83, 40, 0} + kEnd}),
         {{1, 2, 72, 50, 0, 96}, {2, 3, 40, 70, 48, 96}}},
        {"overlapping notes of one key: each note-off ends the earliest",
         file(0, 480, {Bytes{0x00, 0x90, 60, 80, 0x81, 0x70, 60, 81, 0x81, 0x70, 0x80, 60, 0, 0x81, 0x70, 60, 0} + kEnd}),
         {{0, 0, 60, 80, 0, 480}, {0, 0, 60, 81, 240, 720}}},
        {"a note still sounding ends with its track; sysex and text skipped",
         file(0, 480,
              {Bytes{0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0xFF, 0x01, 2, 'h', 'i', 0x00, 0x90, 50, 20} +
               Bytes{0x83, 0x60, 0xFF, 0x2F, 0x00}}),
         {{0, 0, 50, 20, 0, 480}}},
        {"a note-off without a note, then a status byte after a meta event",
         file(0, 480, {Bytes{0x00, 0x80, 61, 0, 0x00, 0xFF, 0x01, 0, 0x00, 0x91, 62, 5, 0x10, 0x81, 62, 0} + kEnd}),
         {{0, 1, 62, 5, 0, 16}}},
    };
    for (const Case& c : cases) {
        MidiFile f;
        std::string msg;
        ASSERT_TRUE(midiReadMemory(c.bytes.data(), c.bytes.size(), f, msg)) << c.what << ": " << msg;
        EXPECT_EQ(notesOf(f), c.notes) << c.what;
    }
}

TEST(MidiFileRead, NamesProgramsTempoAndMeter) {
    const Bytes b = file(1, 480,
                         {Bytes{0x00, 0xFF, 0x58, 4, 3, 3, 24, 8,             // 3/8
                                0x00, 0xFF, 0x51, 3, 0x09, 0x27, 0xC0,        // 600000 us: 100 BPM
                                0x83, 0x60, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80}  // at 480: 400000 us, 150 BPM
                              + kEnd,
                          Bytes{0x00, 0xFF, 0x03, 3, 'B', 'a', 's', 0x00, 0xC4, 38, 0x87, 0x40, 0x94, 40, 99, 0x83, 0x60, 40, 0} +
                              kEnd});
    MidiFile f;
    std::string msg;
    ASSERT_TRUE(midiReadMemory(b.data(), b.size(), f, msg)) << msg;
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[1].name, "Bas");
    ASSERT_EQ(f.tracks[1].programs.size(), 1u);
    EXPECT_EQ(f.tracks[1].programs[0].program, 38);
    EXPECT_EQ(f.tracks[1].programs[0].channel, 4);
    ASSERT_EQ(f.timeSigs.size(), 1u);
    EXPECT_EQ(f.timeSigs[0].num, 3);
    EXPECT_EQ(f.timeSigs[0].den, 8);
    ASSERT_EQ(f.tempos.size(), 2u);
    // The note starts at tick 960: 480 ticks at 100 BPM (0.6 s), then 480 at 150 BPM
    // (0.4 s); it lasts 480 ticks at 150 BPM.
    const MidiTempoMap map(f);
    ASSERT_EQ(f.tracks[1].notes.size(), 1u);
    EXPECT_NEAR(map.seconds(f.tracks[1].notes[0].start), 1.0, 1e-12);
    EXPECT_NEAR(map.seconds(f.tracks[1].notes[0].end), 1.4, 1e-12);
    EXPECT_NEAR(map.seconds(0), 0.0, 1e-12);
    EXPECT_NEAR(map.seconds(240), 0.3, 1e-12);
}

TEST(MidiFileRead, TimeCodeDivisionCountsTicksPerSecond) {
    // 25 frames of 40 ticks: 1000 ticks a second, tempo events ignored.
    const Bytes b = file(0, 0xE728, {Bytes{0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x87, 0x68, 0x90, 60, 9, 0x83, 0x74, 60, 0} + kEnd});
    MidiFile f;
    std::string msg;
    ASSERT_TRUE(midiReadMemory(b.data(), b.size(), f, msg)) << msg;
    EXPECT_EQ(f.smpteFps, 25);
    ASSERT_EQ(f.tracks[0].notes.size(), 1u);
    const MidiTempoMap map(f);
    EXPECT_NEAR(map.seconds(f.tracks[0].notes[0].start), 1.0, 1e-12);
    EXPECT_NEAR(map.seconds(f.tracks[0].notes[0].end), 1.5, 1e-12);
}

TEST(MidiFileRead, HostileFilesAreRefusedWithOneLine) {
    Bytes shortTracks = header(1, 100, 480);
    chunk(shortTracks, kEnd);
    Bytes hugeChunk = header(0, 1, 480);
    hugeChunk.insert(hugeChunk.end(), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xF0, 0x00});
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}, "not a Standard MIDI File"},
        {"too short", Bytes{'M', 'T', 'h', 'd'}, "not a Standard MIDI File"},
        {"format 2", file(2, 480, {kEnd}), "format 2"},
        {"absurd track count", header(1, 40000, 480) + Bytes(64, 0), "40000 tracks"},
        {"more tracks than the file holds", shortTracks, "too short to hold them"},
        {"a chunk longer than the file", hugeChunk, "claims 4294967280 bytes"},
        {"no division", file(0, 0, {kEnd}), "time division 0"},
        {"a frame rate that is none", file(0, 0xE028, {kEnd}), "neither ticks per quarter"},
        {"a five-byte delta time", file(0, 480, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1} + kEnd}), "delta time"},
        {"data before any status", file(0, 480, {Bytes{0x00, 60, 100} + kEnd}), "data byte comes before any status"},
        {"running status after a meta event", file(0, 480, {Bytes{0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0, 0x00, 61, 1} + kEnd}),
         "data byte comes before any status"},
        {"a meta event past its track", file(0, 480, {Bytes{0x00, 0xFF, 0x03, 0x40, 'a'}}), "meta event runs past"},
        {"a sysex past its track", file(0, 480, {Bytes{0x00, 0xF0, 0x8F, 0x7F, 1}}), "system exclusive"},
        {"an event cut off", file(0, 480, {Bytes{0x00, 0x90, 60}}), "ends inside an event"},
        {"a real-time byte", file(0, 480, {Bytes{0x00, 0xF8} + kEnd}), "0xF8 has no place"},
        {"absurd delta times: days of music",
         file(0, 1, {Bytes{0x00, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1} + kEnd}), "hours"},
        {"no track chunk", header(0, 1, 480) + Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0}, "no track chunk"},
    };
    for (const Case& c : cases) {
        MidiFile f;
        std::string msg;
        EXPECT_FALSE(midiReadMemory(c.bytes.data(), c.bytes.size(), f, msg)) << c.what;
        EXPECT_EQ(msg.rfind("MIDI file: ", 0), 0u) << c.what << ": " << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.what << ": " << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << c.what;
    }
}

TEST(MidiFileWrite, ReadsBackTickForTick) {
    MidiFile f;
    f.division = 960;
    f.tempos = {{0, 500000}, {3840, 1000}};  // then very fast: the long gap stays within a day
    f.timeSigs = {{0, 6, 8}};
    f.tracks.resize(3);
    f.tracks[0].name = "Song";
    f.tracks[1].name = "Keys";
    f.tracks[1].programs = {{0, 0, 4}};
    // Staggered same-key notes, a note struck again at its end, a zero-length note,
    // a gap wider than one delta time can hold.
    f.tracks[1].notes = {{0, 960, 0, 60, 100},     {480, 1440, 0, 60, 90},         {1440, 1920, 0, 60, 80},
                         {1920, 1920, 0, 62, 1},   {2000, 2100, 0, 64, 127},        {2000, 2100, 0, 67, 64},
                         {int64_t(1) << 29, (int64_t(1) << 29) + 10, 0, 70, 70}};
    f.tracks[2].name = "Drums";
    f.tracks[2].notes = {{0, 120, 9, 36, 110}, {480, 600, 9, 38, 100}};
    const Bytes b = midiWriteBytes(f);
    MidiFile back;
    std::string msg;
    ASSERT_TRUE(midiReadMemory(b.data(), b.size(), back, msg)) << msg;
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(back.division, 960);
    EXPECT_EQ(notesOf(back), notesOf(f));
    ASSERT_EQ(back.tracks.size(), 3u);
    EXPECT_EQ(back.tracks[0].name, "Song");
    EXPECT_EQ(back.tracks[1].name, "Keys");
    EXPECT_EQ(back.tracks[2].name, "Drums");
    ASSERT_EQ(back.tracks[1].programs.size(), 1u);
    EXPECT_EQ(back.tracks[1].programs[0].program, 4);
    ASSERT_EQ(back.tempos.size(), 2u);
    EXPECT_EQ(back.tempos[1].tick, 3840);
    EXPECT_EQ(back.tempos[1].usPerQuarter, 1000u);
    ASSERT_EQ(back.timeSigs.size(), 1u);
    EXPECT_EQ(back.timeSigs[0].num, 6);
    EXPECT_EQ(back.timeSigs[0].den, 8);
}
