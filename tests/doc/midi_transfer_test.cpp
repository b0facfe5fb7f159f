// .mid files into the project (tracks, instruments, placement in seconds under a
// tempo map) and the project back out, read again tick for tick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doc/midi_programs.h"
#include "doc/midi_transfer.h"
#include "instruments/synth.h"
#include "support/files.h"

using namespace qd;

namespace {

MidiFile readBack(const std::vector<uint8_t>& b) {
    MidiFile f;
    std::string msg;
    EXPECT_TRUE(midiReadMemory(b.data(), b.size(), f, msg)) << msg;
    return f;
}

struct ExpectNote {
    int pitch;
    double start, length;  // seconds from the instance start
    int velocity;          // 1..127
};

struct ExpectTrack {
    std::string name, instrument;
    int program;
    double instanceStart, instanceLength;
    std::vector<ExpectNote> notes;
};

MidiFileNote note(int64_t s, int64_t e, int ch, int key, int vel) { return {s, e, ch, key, vel}; }

void expectTracks(const Project& p, const std::vector<ExpectTrack>& want, const char* what) {
    ASSERT_EQ(p.tracks.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const Track& t = p.tracks[i];
        const ExpectTrack& w = want[i];
        EXPECT_EQ(t.kind, kTrackMidi) << what;
        EXPECT_EQ(t.name, w.name) << what;
        EXPECT_EQ(t.instrument, w.instrument) << what << " " << w.name;
        EXPECT_EQ(t.program, w.program) << what << " " << w.name;
        std::vector<const MidiPatternClip*> inst;
        for (const MidiPatternClip& m : p.midiClips)
            if (m.trackId == t.id) inst.push_back(&m);
        ASSERT_EQ(inst.size(), 1u) << what << " " << w.name;
        EXPECT_NEAR(inst[0]->start, w.instanceStart, 1e-5) << what << " " << w.name;
        EXPECT_NEAR(inst[0]->length, w.instanceLength, 1e-4) << what << " " << w.name;
        ASSERT_EQ(t.notes.size(), w.notes.size()) << what << " " << w.name;
        for (size_t k = 0; k < w.notes.size(); ++k) {
            EXPECT_EQ(t.notes[k].pitch, w.notes[k].pitch) << what << " note " << k;
            EXPECT_NEAR(t.notes[k].start, w.notes[k].start, 1e-5) << what << " note " << k;
            EXPECT_NEAR(t.notes[k].length, w.notes[k].length, 1e-5) << what << " note " << k;
            EXPECT_NEAR(t.notes[k].velocity * 127.0f, float(w.notes[k].velocity), 1e-3) << what << " note " << k;
        }
    }
}

}  // namespace

TEST(MidiImport, TableOfFilesGivesTracksInstrumentsAndNotes) {
    struct Case {
        const char* what;
        MidiFile file;
        float bpm;
        int tsNum, tsDen;
        std::vector<ExpectTrack> tracks;
    };
    std::vector<Case> cases;
    {  // Format 0: a bass on channel 1 and drums on channel 10 in one unnamed track.
        MidiFile f;
        f.format = 0;
        f.division = 480;
        f.tracks.resize(1);
        f.tracks[0].programs = {{0, 0, 33}};
        f.tracks[0].notes = {note(0, 240, 0, 40, 100), note(0, 120, 9, 36, 127), note(480, 720, 9, 38, 64),
                             note(960, 1200, 0, 43, 1)};
        cases.push_back({"format 0 channels", f, 120, 4, 4,
                         {{"song ch 1", "Mellow", 2, 0, 2, {{40, 0, 0.25, 100}, {43, 1.0, 0.25, 1}}},
                          {"song ch 10", "Studio", 5, 0, 2, {{36, 0, 0.125, 127}, {38, 0.5, 0.25, 64}}}}});
    }
    {  // Format 1 with a tempo change: 100 BPM, then 150 BPM from tick 480.
        MidiFile f;
        f.division = 480;
        f.tempos = {{0, 600000}, {480, 400000}};
        f.tracks.resize(3);
        f.tracks[1].name = "Bass";
        f.tracks[1].programs = {{0, 2, 38}};
        f.tracks[1].notes = {note(240, 480, 2, 36, 90), note(960, 1440, 2, 38, 91)};
        f.tracks[2].name = "Keys";  // no program: a piano
        f.tracks[2].notes = {note(0, 0, 3, 60, 50)};  // on and off in one tick: a sixteenth
        cases.push_back({"format 1 tempo change", f, 100, 4, 4,
                         {{"Bass", "Class", 5, 0, 2.4, {{36, 0.3, 0.3, 90}, {38, 1.0, 0.4, 91}}},
                          {"Keys", "Studio", 0, 0, 2.4, {{60, 0, 0.15, 50}}}}});
    }
    {  // 3/4 at 120 BPM: a part starting in the third bar is placed at that bar.
        MidiFile f;
        f.division = 96;
        f.timeSigs = {{0, 3, 4}};
        f.tracks.resize(1);
        f.tracks[0].name = "Late";
        f.tracks[0].programs = {{0, 0, 40}, {700, 0, 56}};  // the change before the first note counts
        f.tracks[0].notes = {note(600, 648, 0, 72, 70), note(1200, 1248, 0, 74, 70)};
        cases.push_back({"meter and placement", f, 120, 3, 4,
                         {{"Late", "Class", 4, 3.0, 4.5, {{72, 0.125, 0.25, 70}, {74, 3.25, 0.25, 70}}}}});
    }
    for (const Case& c : cases) {
        Project p;
        const DocResult r = importMidi(p, c.file, nullptr, "song.mid");
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
        EXPECT_FLOAT_EQ(p.bpm, c.bpm) << c.what;
        EXPECT_EQ(p.tsNum, c.tsNum) << c.what;
        EXPECT_EQ(p.tsDen, c.tsDen) << c.what;
        expectTracks(p, c.tracks, c.what);
    }
}

TEST(MidiImport, MessageSaysWhatTheSingleTempoBecame) {
    MidiFile f;
    f.division = 480;
    f.tempos = {{0, 600000}, {480, 400000}, {960, 500000}};
    f.tracks.resize(1);
    f.tracks[0].notes = {note(0, 10, 0, 60, 9)};
    Project p;
    DocResult r = importMidi(p, f, nullptr, "/x/tune.mid");
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.message.find("Imported tune: 1 track, 1 note;"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("100.00 BPM"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("2 later tempo changes"), std::string::npos) << r.message;
    f.tempos = {{0, 5000000}};  // 12 BPM: below what the project takes
    Project q;
    r = importMidi(q, f, nullptr, "slow.mid");
    EXPECT_FLOAT_EQ(q.bpm, 20);
    EXPECT_NE(r.message.find("(clamped)"), std::string::npos) << r.message;
    f.tracks[0].notes.clear();
    Project e;
    e.addTrack("Audio");
    r = importMidi(e, f, nullptr, "empty.mid");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "MIDI file: no notes to import");
    EXPECT_EQ(e.tracks.size(), 1u);
    EXPECT_FLOAT_EQ(e.bpm, 120);
}

TEST(MidiImport, LoadedSoundFontSuppliesThePresetsItHas) {
    SoundFont bank;
    bank.name = "Bank";
    bank.samples.assign(16, 0.0f);
    auto region = [](int index, int bankNo, int program) {
        SfRegion r;
        r.presetIndex = index;
        r.bank = bankNo;
        r.presetNumber = program;
        return r;
    };
    bank.regions = {region(0, 0, 0), region(1, 0, 38), region(2, 128, 0), region(3, 128, 25)};
    bank.presetCount = 4;
    MidiFile f;
    f.tracks.resize(4);
    f.tracks[0].programs = {{0, 0, 38}};
    f.tracks[0].notes = {note(0, 10, 0, 40, 9)};
    f.tracks[1].notes = {note(0, 10, 9, 36, 9)};  // drums, no program yet: the standard kit
    f.tracks[2].programs = {{100, 9, 25}};
    f.tracks[2].notes = {note(100, 110, 9, 36, 9)};  // drums, kit 25 from tick 100
    f.tracks[3].programs = {{0, 1, 5}};           // a program the bank lacks
    f.tracks[3].notes = {note(0, 10, 1, 60, 9)};
    Project p;
    ASSERT_TRUE(importMidi(p, f, &bank, "b.mid").ok);
    ASSERT_EQ(p.tracks.size(), 4u);
    const std::pair<std::string, int> want[] = {{"Bank", 1}, {"Bank", 2}, {"Bank", 3}, {"Dazar", 6}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.tracks[i].instrument, want[i].first) << i;
        EXPECT_EQ(p.tracks[i].program, want[i].second) << i;
    }
    // Written out, each SoundFont track names its preset's program; kits go to channel 10.
    const MidiFile out = projectToMidi(p, {&bank});
    ASSERT_EQ(out.tracks.size(), 5u);
    const int programs[] = {38, 0, 25, 5}, channels[] = {0, 9, 9, 1};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(out.tracks[i + 1].programs.size(), 1u);
        EXPECT_EQ(out.tracks[i + 1].programs[0].program, programs[i]) << i;
        EXPECT_EQ(out.tracks[i + 1].notes[0].channel, channels[i]) << i;
    }
}

TEST(MidiImport, EveryBuiltInPresetSurvivesTheTripThroughAProgramNumber) {
    for (int patch = 0; patch < 4; ++patch)
        for (int program = 0; program < synthProgramCount(patch); ++program) {
            Track t;
            t.kind = kTrackMidi;
            t.instrument = kSynthBankNames[patch];
            t.program = program;
            const GmProgram gm = gmProgramOf(t, {});
            const InstrumentChoice back = builtInForGm(gm.program, gm.drums);
            EXPECT_EQ(back.instrument, t.instrument) << synthProgramName(patch, program);
            EXPECT_EQ(back.program, program) << synthProgramName(patch, program);
        }
    for (int gm = 0; gm < 128; ++gm) {  // and every program lands on a real preset
        const InstrumentChoice c = builtInForGm(gm, false);
        const int patch = synthPatchByName(c.instrument);
        ASSERT_GE(patch, 0) << gm;
        EXPECT_LT(c.program, synthProgramCount(patch)) << gm;
    }
}

namespace {

// Three MIDI tracks (one a drum kit, one with two instances and overlapping notes
// of one key) and an audio track, at 96 BPM in 7/8.
Project roundTripProject() {
    Project p;
    p.bpm = 96;
    p.tsNum = 7;
    p.tsDen = 8;
    p.addTrack("Audio");
    auto midi = [&](const char* name, const char* inst, int program) {
        const int id = p.addTrack(name);
        Track& t = *p.trackById(id);
        t.kind = kTrackMidi;
        t.instrument = inst;
        t.program = program;
        return id;
    };
    auto add = [&](int track, int pitch, double startBeats, double lenBeats, float vel) {
        MidiNote n;
        n.pitch = pitch;
        n.start = float(startBeats * 0.625);
        n.length = float(lenBeats * 0.625);
        n.velocity = vel;
        p.addMidiNote(track, n);
    };
    auto place = [&](int track, double startBeats, double bars) {
        MidiPatternClip m;
        m.trackId = track;
        m.start = float(startBeats * 0.625);
        m.lengthBars = float(bars);
        p.addMidiClip(m);
    };
    const int keys = midi("Keys", "Mellow", 1);
    add(keys, 60, 0, 1, 0.5f);
    add(keys, 60, 0.5, 1, 0.75f);  // overlaps the one before, same key
    add(keys, 64, 1.25, 0.125, 1.0f);
    add(keys, 67, 5.0, 2.0, 0.1f);
    place(keys, 0, 2);
    place(keys, 14, 0.5);  // the second instance cuts the pattern after half a bar
    const int drums = midi("Beat", "Studio", 5);
    for (int k = 0; k < 7; ++k) add(drums, k % 2 ? 42 : 36, k * 0.5, 0.25, 0.8f);
    place(drums, 3.5, 1);
    const int lead = midi("Lead", "Class", 0);
    add(lead, 79, 0.0833, 0.3, 0.6f);  // off the grid
    place(lead, 100, 1);
    return p;
}

std::vector<std::tuple<size_t, int, int, int, int64_t, int64_t>> flat(const MidiFile& f) {
    std::vector<std::tuple<size_t, int, int, int, int64_t, int64_t>> out;
    for (size_t t = 0; t < f.tracks.size(); ++t)
        for (const MidiFileNote& n : f.tracks[t].notes) out.emplace_back(t, n.channel, n.key, n.velocity, n.start, n.end);
    return out;
}

}  // namespace

TEST(MidiExport, RoundTripThroughTheImporterIsExactToTheTick) {
    const Project p = roundTripProject();
    const MidiFile first = projectToMidi(p, {});
    EXPECT_EQ(first.division, 960);
    ASSERT_EQ(first.tracks.size(), 4u);
    EXPECT_EQ(first.tracks[1].name, "Keys");
    EXPECT_EQ(first.tracks[2].name, "Beat");
    EXPECT_EQ(first.tracks[3].name, "Lead");
    ASSERT_EQ(first.tempos.size(), 1u);
    EXPECT_EQ(first.tempos[0].usPerQuarter, 625000u);
    ASSERT_EQ(first.timeSigs.size(), 1u);
    EXPECT_EQ(first.timeSigs[0].num, 7);
    EXPECT_EQ(first.timeSigs[0].den, 8);
    // Keys: four notes in the first instance, the three starting within its half
    // bar (1.75 beats) in the second; every start a whole number of ticks.
    ASSERT_EQ(first.tracks[1].notes.size(), 7u);
    EXPECT_EQ(first.tracks[1].notes[0].start, 0);
    EXPECT_EQ(first.tracks[1].notes[1].start, 480);
    EXPECT_EQ(first.tracks[1].notes[1].end, 1440);
    EXPECT_EQ(first.tracks[1].notes[1].velocity, 95);
    EXPECT_EQ(first.tracks[1].notes[4].start, 14 * 960);
    EXPECT_EQ(first.tracks[2].notes.size(), 7u);
    EXPECT_EQ(first.tracks[2].notes[0].channel, 9);
    EXPECT_EQ(first.tracks[3].notes[0].start, 100 * 960 + 80);

    const MidiFile read = readBack(midiWriteBytes(first));
    EXPECT_EQ(flat(read), flat(first));
    Project q;
    ASSERT_TRUE(importMidi(q, read, nullptr, "trip.mid").ok);
    EXPECT_FLOAT_EQ(q.bpm, 96);
    EXPECT_EQ(q.tsNum, 7);
    EXPECT_EQ(q.tsDen, 8);
    // The imported tracks play the same instruments, and written out again they give the same file.
    ASSERT_EQ(q.tracks.size(), 3u);
    EXPECT_EQ(q.tracks[0].instrument, "Mellow");
    EXPECT_EQ(q.tracks[0].program, 1);
    EXPECT_EQ(q.tracks[1].instrument, "Studio");
    EXPECT_EQ(q.tracks[1].program, 5);
    EXPECT_EQ(q.tracks[2].instrument, "Class");
    EXPECT_EQ(q.tracks[2].program, 0);
    const MidiFile second = projectToMidi(q, {});
    EXPECT_EQ(flat(second), flat(first));
    EXPECT_EQ(midiWriteBytes(second), midiWriteBytes(first));
}

TEST(MidiExport, WritesThroughATemporaryFileAndRefusesAProjectWithoutMidiTracks) {
    qdtest::TempDir dir;
    Document d;
    d.project = roundTripProject();
    DocResult r = exportMidi(d, dir.file("song.mid"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Exported song.mid: 3 tracks, 15 notes");
    MidiFile f;
    std::string msg;
    ASSERT_TRUE(midiReadFile(dir.file("song.mid"), f, msg)) << msg;
    EXPECT_EQ(f.tracks.size(), 4u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.mid"});
    Document audioOnly;
    audioOnly.project.addTrack("Audio");
    r = exportMidi(audioOnly, dir.file("none.mid"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Export MIDI: the project has no MIDI tracks");
    r = exportMidi(d, dir.file("missing/x.mid"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.mid"});
}
