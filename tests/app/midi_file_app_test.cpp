// File > Import MIDI / Export MIDI through the browser's result, a dropped .mid,
// and "--import": one undo step, the toast, the written file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "model/midi_file.h"
#include "support/files.h"

using namespace qd;
using qdtest::TempDir;

namespace {

// Two named tracks at 150 BPM: a piano phrase and a drum beat.
std::vector<uint8_t> songBytes() {
    MidiFile f;
    f.division = 480;
    f.tempos = {{0, 400000}};
    f.tracks.resize(3);
    f.tracks[1].name = "Piano";
    f.tracks[1].notes = {{0, 480, 0, 60, 100}, {480, 960, 0, 64, 90}, {960, 1920, 0, 67, 80}};
    f.tracks[2].name = "Kit";
    f.tracks[2].notes = {{0, 60, 9, 36, 120}, {480, 540, 9, 38, 110}};
    return midiWriteBytes(f);
}

}  // namespace

TEST(MidiFileApp, ImportThroughTheBrowserIsOneUndoStep) {
    TempDir dir;
    ASSERT_TRUE(qdtest::writeFile(dir.file("song.mid"), songBytes()));
    App app;
    app.addDefaultTracks();
    const size_t tracksBefore = app.project.tracks.size();
    const int stepsBefore = app.history.cursor;
    app.pendingAction = kActionImportMidi;
    app.dispatchAction();
    EXPECT_TRUE(app.fileDialog.open);
    EXPECT_EQ(app.fileDialog.title, "Import MIDI");
    app.fileDialog.result = dir.file("song.mid");
    app.dispatchDialogResult();
    ASSERT_EQ(app.project.tracks.size(), tracksBefore + 2);
    EXPECT_EQ(app.project.tracks[tracksBefore].name, "Piano");
    EXPECT_EQ(app.project.tracks[tracksBefore + 1].name, "Kit");
    EXPECT_EQ(app.project.tracks[tracksBefore + 1].instrument, "Studio");
    EXPECT_EQ(app.selectedMidiTrack, app.project.tracks[tracksBefore].id);
    EXPECT_FLOAT_EQ(app.project.bpm, 150);
    EXPECT_EQ(app.statusText, "Imported song: 2 tracks, 5 notes; tempo 150.00 BPM");
    EXPECT_EQ(app.history.cursor, stepsBefore + 1);
    EXPECT_TRUE(app.projectModified());
    app.undo();
    EXPECT_EQ(app.project.tracks.size(), tracksBefore);
    EXPECT_FLOAT_EQ(app.project.bpm, 120);
}

TEST(MidiFileApp, DropAndCommandLineImportAndBrokenFilesToastOnce) {
    TempDir dir;
    ASSERT_TRUE(qdtest::writeFile(dir.file("DROP.MID"), songBytes()));
    ASSERT_TRUE(qdtest::writeText(dir.file("broken.mid"), "MThd\0\0"));
    App app;
    app.droppedPaths = {dir.file("DROP.MID")};
    app.dropPending = true;
    app.handleDrop();
    EXPECT_EQ(app.project.tracks.size(), 2u);
    EXPECT_EQ(app.statusText.rfind("Imported DROP: 2 tracks", 0), 0u) << app.statusText;

    App cli;
    std::string a0 = "vandrel", a1 = "--import", a2 = dir.file("broken.mid");
    char* argv[] = {a0.data(), a1.data(), a2.data()};
    cli.parseCommandLine(3, argv);
    cli.handleStartupFiles();
    EXPECT_TRUE(cli.project.tracks.empty());
    EXPECT_FALSE(cli.history.canUndo());
    EXPECT_EQ(cli.statusText, "MIDI file: not a Standard MIDI File (no MThd header)");
}

TEST(MidiFileApp, ExportThroughTheBrowserAddsTheExtension) {
    TempDir dir;
    App app;
    addMidiTrack(app, "Lead");
    addPianoNote(app, app.selectedMidiTrack, 72, 0.5f, 0.25f, 0.8f);
    app.pendingAction = kActionExportMidi;
    app.dispatchAction();
    EXPECT_TRUE(app.fileDialog.saveMode);
    app.fileDialog.result = dir.file("out");
    app.dispatchDialogResult();
    EXPECT_EQ(app.statusText, "Exported out.mid: 1 track, 1 note");
    MidiFile f;
    std::string msg;
    ASSERT_TRUE(midiReadFile(dir.file("out.mid"), f, msg)) << msg;
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[1].name, "Lead");
    ASSERT_EQ(f.tracks[1].notes.size(), 1u);
    EXPECT_EQ(f.tracks[1].notes[0].start, 960);  // half a second at 120 BPM
    EXPECT_EQ(f.tracks[1].notes[0].key, 72);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.mid"});
}
