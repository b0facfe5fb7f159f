// A MIDI track's patterns: each list edit is one labelled step that undo takes
// back whole; the editors write to the pattern of the selected instance.
#include <gtest/gtest.h>

#include <functional>

#include "app/commands/pattern_commands.h"
#include "doc/pattern_edits.h"
#include "support/project_builders.h"

namespace {

struct PatternScene {
    qd::App app;
    int track = 0, verse = 0, fill = 0;  // the track's first pattern (0) and a second one
    int first = 0, second = 0;           // instances of each
    PatternScene() {
        app.canvas.snapEnabled = false;
        track = addMidiTrack(app, "Keys");
        first = app.selectedPatternClip;
        verse = t().firstPattern();
        addPianoNote(app, track, 60, 0.0f, 0.5f, 0.8f);
        fill = qd::addPattern(app.project, track, "Fill");
        second = qd::placePattern(app, track, fill, 8.0f);
        addPianoNote(app, track, 72, 0.5f, 0.25f, 0.8f);  // the second instance is selected: into "Fill"
        app.history.clear();
    }
    const qd::Track& t() { return *app.project.trackById(track); }
    std::vector<int> notePatterns() {
        std::vector<int> out;
        for (const qd::MidiNote& n : t().notes) out.push_back(n.pattern);
        return out;
    }
};

TEST(PatternCommands, NotesGoToThePatternOfTheSelectedInstance) {
    PatternScene s;
    EXPECT_EQ(s.verse, 0);
    EXPECT_EQ(s.notePatterns(), (std::vector<int>{s.verse, s.fill}));
    s.app.selectedPatternClip = s.first;
    EXPECT_EQ(qd::editedPattern(s.app, s.track), s.verse);
    s.app.selectedPatternClip = 0;  // none selected: the track's first pattern
    EXPECT_EQ(qd::editedPattern(s.app, s.track), s.verse);
    qd::editPattern(s.app, s.track, s.fill);  // chosen in the list: its instance becomes current
    EXPECT_EQ(s.app.selectedPatternClip, s.second);
    const int empty = qd::newPattern(s.app, s.track);  // no instance: remembered as chosen
    EXPECT_EQ(s.app.selectedPatternClip, 0);
    EXPECT_EQ(qd::editedPattern(s.app, s.track), empty);
    addPianoNote(s.app, s.track, 50, 0.0f, 0.5f, 0.8f);
    EXPECT_EQ(s.notePatterns().back(), empty);
}

struct Gesture {
    const char* name;
    const char* label;
    std::function<void(PatternScene&)> act;
    std::function<void(PatternScene&)> check;
};

const Gesture kGestures[] = {
    {"New", "New pattern", [](PatternScene& s) { qd::newPattern(s.app, s.track); },
     [](PatternScene& s) {
         ASSERT_EQ(s.t().patterns.size(), 3u);
         EXPECT_EQ(s.t().patterns[2].name, "Pattern 3");
         EXPECT_EQ(s.t().notes.size(), 2u);
     }},
    {"Duplicate", "Duplicate pattern", [](PatternScene& s) { qd::duplicateTrackPattern(s.app, s.track, s.fill); },
     [](PatternScene& s) {
         ASSERT_EQ(s.t().patterns.size(), 3u);
         const qd::Pattern& copy = s.t().patterns[2];
         EXPECT_EQ(copy.name, "Fill copy");
         ASSERT_EQ(s.t().notes.size(), 3u);
         const qd::MidiNote& n = s.t().notes[2];
         EXPECT_EQ(n.pattern, copy.id);
         EXPECT_EQ(n.pitch, 72);
         EXPECT_NE(n.id, s.t().notes[1].id);
         EXPECT_EQ(s.app.project.midiClips.size(), 2u);  // no instance of the copy yet
     }},
    {"Rename", "Rename pattern", [](PatternScene& s) { qd::renameTrackPattern(s.app, s.track, s.fill, "Break"); },
     [](PatternScene& s) { EXPECT_EQ(s.t().patternById(s.fill)->name, "Break"); }},
    {"Delete", "Delete pattern", [](PatternScene& s) { qd::deleteTrackPattern(s.app, s.track, s.fill); },
     [](PatternScene& s) {
         ASSERT_EQ(s.t().patterns.size(), 1u);
         EXPECT_EQ(s.notePatterns(), (std::vector<int>{s.verse}));
         ASSERT_EQ(s.app.project.midiClips.size(), 1u);  // its instance went with it
         EXPECT_EQ(s.app.project.midiClips[0].id, s.first);
         EXPECT_EQ(s.app.selectedPatternClip, 0);
     }},
    {"InstancePlaysAnotherPattern", "Play pattern", [](PatternScene& s) { qd::setInstancePattern(s.app, s.first, s.fill); },
     [](PatternScene& s) {
         EXPECT_EQ(s.app.project.midiClipById(s.first)->pattern, s.fill);
         EXPECT_EQ(s.app.selectedPatternClip, s.first);
     }},
    {"NewPatternHere", "New pattern here", [](PatternScene& s) { qd::newPatternHere(s.app, s.first, false); },
     [](PatternScene& s) {
         ASSERT_EQ(s.t().patterns.size(), 3u);
         EXPECT_EQ(s.app.project.midiClipById(s.first)->pattern, s.t().patterns[2].id);
         EXPECT_EQ(s.t().notes.size(), 2u);
         EXPECT_EQ(qd::editedPattern(s.app, s.track), s.t().patterns[2].id);
     }},
    {"NewPatternHereCopy", "New pattern here", [](PatternScene& s) { qd::newPatternHere(s.app, s.first, true); },
     [](PatternScene& s) {
         ASSERT_EQ(s.t().patterns.size(), 3u);
         const int copy = s.t().patterns[1].id;  // right after the original
         EXPECT_EQ(s.t().patterns[1].name, "Pattern 1 copy");
         EXPECT_EQ(s.app.project.midiClipById(s.first)->pattern, copy);
         EXPECT_EQ(s.notePatterns(), (std::vector<int>{s.verse, s.fill, copy}));
     }},
    {"Place", "Add pattern instance", [](PatternScene& s) { qd::placePattern(s.app, s.track, s.fill, 16.0f); },
     [](PatternScene& s) {
         ASSERT_EQ(s.app.project.midiClips.size(), 3u);
         const qd::MidiPatternClip& m = s.app.project.midiClips[2];
         EXPECT_EQ(m.pattern, s.fill);
         EXPECT_FLOAT_EQ(m.start, 16.0f);
         EXPECT_NEAR(m.lengthBars, 4.0f, 1e-5);
         EXPECT_EQ(s.app.selectedPatternClip, m.id);
     }},
};

struct PatternGesture : ::testing::TestWithParam<Gesture> {};

TEST_P(PatternGesture, IsOneLabelledStepThatUndoTakesBack) {
    const Gesture& g = GetParam();
    PatternScene s;
    const std::string before = qdtest::dump(s.app.project);
    g.act(s);
    ASSERT_EQ(s.app.history.entries.size(), 1u);
    EXPECT_EQ(s.app.history.entries.back().label, g.label);
    g.check(s);
    const std::string after = qdtest::dump(s.app.project);
    s.app.undo();
    EXPECT_EQ(qdtest::dump(s.app.project), before);
    s.app.redo();
    EXPECT_EQ(qdtest::dump(s.app.project), after);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternGesture, ::testing::ValuesIn(kGestures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatternCommands, RefusalsMakeNoStep) {
    PatternScene s;
    const std::string before = qdtest::dump(s.app.project);
    qd::renameTrackPattern(s.app, s.track, s.fill, "");      // empty name
    qd::renameTrackPattern(s.app, s.track, s.fill, "Fill");  // unchanged
    qd::setInstancePattern(s.app, s.second, s.fill);         // plays it already
    qd::setInstancePattern(s.app, s.first, 12345);           // no such pattern
    EXPECT_TRUE(s.app.history.entries.empty());
    EXPECT_EQ(qdtest::dump(s.app.project), before);
    EXPECT_TRUE(qd::deleteTrackPattern(s.app, s.track, s.fill));
    s.app.history.clear();
    EXPECT_FALSE(qd::deleteTrackPattern(s.app, s.track, s.verse));  // the track's last pattern
    EXPECT_TRUE(s.app.history.entries.empty());
    EXPECT_EQ(s.t().patterns.size(), 1u);
}

}  // namespace
