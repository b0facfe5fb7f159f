// A MIDI track's patterns in the project text: the lines that store them, their
// round trip, and files from before patterns, which read as one pattern.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model/project_file.h"

using namespace qd;

namespace {

Project readText(const std::string& text) {
    Project p;
    readProjectText(text, ProjectReadOptions{}, p);
    return p;
}

// A MIDI track "Keys" (id 1) with patterns 0 "Verse" and 5 "Fill", a note in each, an instance of each.
Project twoPatterns() {
    Project p;
    const int id = p.addTrack("Keys");
    Track& t = *p.trackById(id);
    t.kind = kTrackMidi;
    t.instrument = "Dazar";
    t.patterns = {{0, "Verse"}};
    p.nextId = 5;
    t.patterns.push_back({p.nextId++, "Fill \"B\""});
    p.addMidiNote(id, MidiNote{0, 60, 0.0f, 0.5f, 0.8f, 0});
    p.addMidiNote(id, MidiNote{0, 67, 0.25f, 0.5f, 0.5f, 5});
    MidiPatternClip a, b;
    a.trackId = b.trackId = id;
    a.lengthBars = b.lengthBars = 1;
    b.start = 2;
    b.pattern = 5;
    p.addMidiClip(a);
    p.addMidiClip(b);
    return p;
}

}  // namespace

TEST(ProjectPatterns, WriterStoresTheListAndTheFieldsOfOtherPatterns) {
    const std::string text = buildProjectText(twoPatterns(), {});
    EXPECT_NE(text.find("VANDREL_PROJECT 8\n"), std::string::npos);
    EXPECT_NE(text.find("pattern 1 0 \"Verse\"\npattern 1 5 \"Fill \\\"B\\\"\"\n"), std::string::npos) << text;
    // The first pattern (0) leaves the field out: the line a version-7 reader knows.
    EXPECT_NE(text.find("note 1 6 60 0.000000 0.500000 0.800\n"), std::string::npos) << text;
    EXPECT_NE(text.find("note 1 7 67 0.250000 0.500000 0.500 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mclip 8 1 0.000000 1.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mclip 9 1 2.000000 1.000000 5\n"), std::string::npos) << text;
}

TEST(ProjectPatterns, RoundTrip) {
    const Project p = twoPatterns();
    Project q = readText(buildProjectText(p, {}));
    ASSERT_EQ(q.tracks.size(), 1u);
    EXPECT_EQ(q.tracks[0].patterns, p.tracks[0].patterns);
    ASSERT_EQ(q.tracks[0].notes.size(), 2u);
    EXPECT_EQ(q.tracks[0].notes[0].pattern, 0);
    EXPECT_EQ(q.tracks[0].notes[1].pattern, 5);
    ASSERT_EQ(q.midiClips.size(), 2u);
    EXPECT_EQ(q.midiClips[0].pattern, 0);
    EXPECT_EQ(q.midiClips[1].pattern, 5);
    EXPECT_EQ(q.nextId, p.nextId + 1);  // the stored counter counts as an id seen
    q.nextId = p.nextId;
    EXPECT_EQ(buildProjectText(q, {}), buildProjectText(p, {}));
}

// Files before version 8: every note in one pattern, id 0, that every instance plays;
// a pattern field a version-7 file happens to carry is not read.
TEST(ProjectPatterns, OlderFilesReadAsOnePattern) {
    const std::string v7 =
        "VANDREL_PROJECT 7\n"
        "track 1 \"Keys\" 0 0 1.000 00000000 fx c: midi \"Dazar\" 0 0\n"
        "note 1 2 60 0.000000 0.500000 0.800 9\n"
        "note 1 3 64 0.500000 0.500000 0.800\n"
        "mclip 4 1 0.000000 1.000000 9\n"
        "mclip 5 1 2.000000 1.000000\n";
    const Project p = readText(v7);
    ASSERT_EQ(p.tracks.size(), 1u);
    const Track& t = p.tracks[0];
    ASSERT_EQ(t.patterns.size(), 1u);
    EXPECT_EQ(t.patterns[0].id, 0);
    EXPECT_EQ(t.patterns[0].name, kFirstPatternName);
    for (const MidiNote& n : t.notes) EXPECT_EQ(n.pattern, 0);
    ASSERT_EQ(p.midiClips.size(), 2u);
    for (const MidiPatternClip& m : p.midiClips) EXPECT_EQ(m.pattern, 0);
    // Saved again, the notes and instances keep their version-7 lines, and the
    // one pattern needs no line.
    const std::string again = buildProjectText(p, {});
    EXPECT_EQ(again.find("pattern "), std::string::npos) << again;
    EXPECT_NE(again.find("note 1 2 60 0.000000 0.500000 0.800\n"), std::string::npos) << again;
    EXPECT_NE(again.find("mclip 4 1 0.000000 1.000000\n"), std::string::npos) << again;
}

TEST(ProjectPatterns, ReaderRepairs) {
    struct Case {
        const char* name;
        const char* lines;  // after the track line of MIDI track 1 and audio track 2
        std::vector<int> patterns;  // the track's pattern ids
        int notePattern, instancePattern;
    } cases[] = {
        {"unknown pattern goes to the first", "pattern 1 7 \"A\"\nnote 1 3 60 0 1 1 99\nmclip 4 1 0 1 99\n", {7}, 7, 7},
        {"duplicate pattern id kept once", "pattern 1 7 \"A\"\npattern 1 7 \"B\"\nnote 1 3 60 0 1 1 7\nmclip 4 1 0 1 7\n", {7}, 7, 7},
        {"negative id ignored", "pattern 1 -3 \"A\"\nnote 1 3 60 0 1 1 -3\nmclip 4 1 0 1\n", {0}, 0, 0},
        {"pattern of an unknown or audio track ignored", "pattern 9 7 \"A\"\npattern 2 8 \"B\"\nnote 1 3 60 0 1 1 7\nmclip 4 1 0 1 8\n", {0}, 0, 0},
        {"name missing", "pattern 1 7\nnote 1 3 60 0 1 1 7\nmclip 4 1 0 1 7\n", {7}, 7, 7},
    };
    for (const Case& c : cases) {
        const Project p = readText(std::string("VANDREL_PROJECT 8\n"
                                               "track 1 \"Keys\" 0 0 1.000 00000000 fx c: midi \"Dazar\" 0 0\n"
                                               "track 2 \"Audio\" 0 0 1.000 00000000 fx c:\n") + c.lines);
        const Track& t = p.tracks[0];
        std::vector<int> ids;
        for (const Pattern& pt : t.patterns) ids.push_back(pt.id);
        EXPECT_EQ(ids, c.patterns) << c.name;
        EXPECT_TRUE(p.tracks[1].patterns.empty()) << c.name;
        ASSERT_EQ(t.notes.size(), 1u) << c.name;
        EXPECT_EQ(t.notes[0].pattern, c.notePattern) << c.name;
        ASSERT_EQ(p.midiClips.size(), 1u) << c.name;
        EXPECT_EQ(p.midiClips[0].pattern, c.instancePattern) << c.name;
        EXPECT_FALSE(t.patterns.empty() || t.patterns[0].name.empty()) << c.name;
    }
}

// Ids too large for the counter are numbered afresh; the patterns keep their notes and instances.
TEST(ProjectPatterns, RenumberingKeepsTheReferences) {
    const std::string big = std::to_string(INT_MAX - 2);
    const Project p = readText("VANDREL_PROJECT 8\n"
                               "track 1 \"Keys\" 0 0 1.000 00000000 fx c: midi \"Dazar\" 0 0\n"
                               "pattern 1 0 \"A\"\npattern 1 " + big + " \"B\"\n"
                               "note 1 3 60 0 1 1\nnote 1 4 62 0 1 1 " + big + "\n"
                               "mclip 5 1 0 1 " + big + "\n");
    const Track& t = p.tracks[0];
    ASSERT_EQ(t.patterns.size(), 2u);
    const int b = t.patterns[1].id;
    EXPECT_EQ(t.patterns[0].id, 0);
    EXPECT_GT(b, 0);
    EXPECT_LT(b, 1000);
    EXPECT_EQ(t.notes[0].pattern, 0);
    EXPECT_EQ(t.notes[1].pattern, b);
    ASSERT_EQ(p.midiClips.size(), 1u);
    EXPECT_EQ(p.midiClips[0].pattern, b);
    EXPECT_GT(p.nextId, b);
}
