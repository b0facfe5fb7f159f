// Every editing command is one undo step with its own label: undo gives back
// exactly the earlier project and redo exactly the edited one.
#include <gtest/gtest.h>

#include <functional>

#include "audio/play_plan.h"
#include "support/files.h"
#include "support/project_builders.h"

namespace {

struct Scene {
    qd::App app;
    int audio = 0, second = 0, midi = 0, sample = 0, clipA = 0, clipB = 0, note = 0;
    Scene() {
        app.canvas.snapEnabled = false;
        audio = app.project.addTrack("Drums");
        second = app.project.addTrack("Bass");
        sample = qdtest::addSample(app, "kick", 2.0);
        clipA = qdtest::addClip(app, audio, sample, {0, 2, 0, 2, false, false, 1, 0.1f, 0.2f, 1});
        clipB = qdtest::addClip(app, second, sample, {1, 1, 0.5f, 1.5f, true});
        midi = addMidiTrack(app, "Lead");
        note = addPianoNote(app, midi, 60, 0.125f, 0.25f, 0.8f);
        app.history.clear();
    }
};

struct UndoCase {
    const char* label;
    std::function<void(Scene&)> edit;
};

const UndoCase kUndoCases[] = {
    {"Cut all", [](Scene& s) { sliceAllAt(s.app, 1.25); }},
    {"Knife swipe", [](Scene& s) { sliceRange(s.app, 0.5, 1.5); }},
    {"Split clip", [](Scene& s) { splitAt(s.app, 0.5f, s.clipA); }},
    {"Paste clips",
     [](Scene& s) {
         s.app.selectedClips = {s.clipA, s.clipB};
         copySelection(s.app);
         pasteAt(s.app, 0.5f, 1, false);
     }},
    {"Duplicate clips",
     [](Scene& s) {
         s.app.selectedClips = {s.clipB, s.app.project.midiClips[0].id};
         duplicateSelection(s.app);
     }},
    {"Delete clips",
     [](Scene& s) {
         s.app.selectedClips = {s.clipA};
         deleteSelection(s.app);
     }},
    {"Insert clip from sample", [](Scene& s) { insertSampleAt(s.app, s.sample, s.second, 6.0); }},
    {"Delete sample", [](Scene& s) { deleteSample(s.app, s.sample); }},
    {"Import sample",
     [](Scene& s) {
         qdtest::TempDir dir;
         ASSERT_TRUE(qdtest::writeToneWav(dir.file("snare.wav"), 220, 0.1));
         ASSERT_TRUE(s.app.addSampleFile(dir.file("snare.wav")));
     }},
    {"Rename sample", [](Scene& s) { renameSample(s.app, s.sample, "kick 2"); }},
    {"Set sample color", [](Scene& s) { setSampleColor(s.app, s.sample, 0xFF3366CCu); }},
    {"Set sample default fades", [](Scene& s) { setSampleFades(s.app, s.sample, 0.05f, 0.25f); }},
    {"Set pitch", [](Scene& s) { setClipPitch(s.app, s.clipB, -5); }},
    {"Stretch clip", [](Scene& s) { stretchClip(s.app, s.clipB, 2.0f); }},
    {"Fit clip to bars", [](Scene& s) { fitClip(s.app, s.clipA, 2); }},
    {"Follow tempo", [](Scene& s) { setClipFollowTempo(s.app, s.clipA, true); }},
    {"Set sample tempo", [](Scene& s) { setSampleTempo(s.app, s.sample, 96); }},
    {"Set loop region", [](Scene& s) { setLoopRegion(s.app, 1, 3); }},
    {"Reorder track", [](Scene& s) { moveTrackTo(s.app, s.midi, 0); }},
    {"New MIDI track", [](Scene& s) { addMidiTrack(s.app, "Pad"); }},
    {"Duplicate pattern", [](Scene& s) { duplicateMidiTrack(s.app, s.midi); }},
    {"Delete pattern", [](Scene& s) { removeMidiTrack(s.app, s.midi); }},
    {"Synth param", [](Scene& s) { setTrackSynthParam(s.app, s.midi, 1, 0.6f); }},
    {"Delete notes", [](Scene& s) { deletePianoNotes(s.app, s.midi, {s.note}); }},
    {"Paste MIDI pattern",
     [](Scene& s) {
         s.app.rangeActive = true;
         s.app.rangeTrackId = s.midi;
         s.app.prSelection = {s.note};
         copyArrangementMidiSelection(s.app);
         pasteArrangementMidi(s.app, 2);
     }},
};

TEST(CommandUndo, OneStepEachUndoAndRedoAreExact) {
    for (const UndoCase& c : kUndoCases) {
        SCOPED_TRACE(c.label);
        Scene s;
        const std::string before = qdtest::dump(s.app.project);
        c.edit(s);
        const std::string after = qdtest::dump(s.app.project);
        ASSERT_EQ(s.app.history.entries.size(), 1u);
        EXPECT_EQ(s.app.history.entries[0].label, c.label);
        EXPECT_NE(after, before);
        s.app.undo();
        EXPECT_EQ(qdtest::dump(s.app.project), before);
        s.app.redo();
        EXPECT_EQ(qdtest::dump(s.app.project), after);
        // Ids that undo removed are gone from the selections; redo keeps only live ids.
        for (int id : s.app.selectedClips) EXPECT_TRUE(s.app.project.clipById(id) || s.app.project.midiClipById(id));
    }
}

}  // namespace

namespace {

TEST(CommandUndo, SelectionsOfAnySizeArePrunedToLiveIds) {
    for (int clips : {3, 40}) {
        SCOPED_TRACE(clips);
        Scene s;
        for (int i = 0; i < clips; ++i) qdtest::addClip(s.app, s.audio, s.sample, {10.0f + 2 * i, 1, 0, 1});
        sliceAllAt(s.app, 10.5);  // cuts only the first of them
        s.app.selectedClips.clear();
        for (const qd::Clip& c : s.app.project.clips) s.app.selectedClips.insert(c.id);
        s.app.selectedClips.insert(s.app.project.midiClips[0].id);
        s.app.selectedClips.insert(99999);
        s.app.undo();  // the right-hand piece goes away
        std::set<int> expect{s.app.project.midiClips[0].id};
        for (const qd::Clip& c : s.app.project.clips) expect.insert(c.id);
        EXPECT_EQ(s.app.selectedClips, expect);
        EXPECT_EQ(expect.size(), size_t(clips) + 3);
    }
}

}  // namespace

namespace {

// The audio of every clip in the plan: what would sound.
std::vector<long> plannedFrames(const qd::App& app) {
    std::vector<long> out;
    const qd::PlayPlan plan = qd::buildPlayPlan(app.project, nullptr, 44100);
    for (const qd::PlanTrack& t : plan.tracks)
        for (const qd::PlanClip& c : t.clips) out.push_back(c.data ? c.frames : 0);
    return out;
}

// Deleting a used sample and undoing it brings back the sample with its audio,
// so its clips sound again, whatever came between.
TEST(PoolUndo, UndoneDeleteBringsBackTheAudioOfItsClips) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> afterDelete;
        int undos;
    } cases[] = {
        {"undo at once", [](Scene&) {}, 1},
        {"undo, redo, undo", [](Scene& s) { s.app.undo(); s.app.redo(); }, 1},
        {"another edit, then two undos", [](Scene& s) { setLoopRegion(s.app, 1, 2); }, 2},
        {"a second sample deleted, then two undos",
         [](Scene& s) {
             const int other = qdtest::addSample(s.app, "hat", 0.5);
             deleteSample(s.app, other);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const std::vector<long> before = plannedFrames(s.app);
        ASSERT_EQ(before, (std::vector<long>{16000, 16000}));
        deleteSample(s.app, s.sample);
        EXPECT_TRUE(plannedFrames(s.app).empty());
        c.afterDelete(s);
        for (int i = 0; i < c.undos; ++i) s.app.undo();
        EXPECT_EQ(plannedFrames(s.app), before);
        ASSERT_NE(s.app.project.sampleById(s.sample), nullptr);
        EXPECT_EQ(s.app.project.sampleById(s.sample)->data.size(), 16000u);
    }
}

// The audio of a removed sample is kept while an undo step can bring it back
// and freed once none can.
TEST(PoolUndo, RemovedAudioIsKeptWhileReachable) {
    Scene s;
    deleteSample(s.app, s.sample);
    EXPECT_EQ(s.app.project.removedSamples.size(), 1u);
    s.app.undo();
    EXPECT_TRUE(s.app.project.removedSamples.empty());
    s.app.redo();
    EXPECT_EQ(s.app.project.removedSamples.size(), 1u);
    s.app.history.clear();
    setLoopRegion(s.app, 1, 2);  // the next edit lets go of what no step lists
    EXPECT_TRUE(s.app.project.removedSamples.empty());
}

}  // namespace
