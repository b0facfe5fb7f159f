// The modified flag, the window title, and the question before New, Open, an
// opened drop and Quit, with each of its answers.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "support/files.h"
#include "support/wav.h"
#include "model/file_io.h"
#include "support/ui_harness.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Returns the file's text as filled in by readFileText. The success flag is dropped, so callers
// compare only the text.
std::string fileText(const std::string& path) {
    std::string s;
    readFileText(path, s);
    return s;
}

// Routes the rename through doChange with a label, so it becomes one undoable history step. The
// tests use that step to make the project modified and to undo or redo it.
void renameFirstTrack(App& app, const std::string& name) {
    app.doChange("Rename track", [&] { app.project.tracks.at(0).name = name; });
}

// An App with a saved project at dir/song.qdmp and a second project at dir/other.qdmp.
struct Fixture {
    TempDir dir;
    App app;
    // song and other are built from dir. Members are initialised in declaration order, and dir is
    // declared first, so it exists before these two use it.
    std::string song = dir.file("song.qdmp");
    std::string other = dir.file("other.qdmp");
    // Saves other.qdmp with the first track named "Other", then renames it to "Drums" and saves
    // song.qdmp. The app therefore starts out unmodified with song.qdmp as its path, and the two
    // first-track names show later which file was opened.
    Fixture() {
        app.addDefaultTracks();
        app.project.tracks.at(0).name = "Other";
        EXPECT_TRUE(app.saveProjectPath(other));
        app.project.tracks.at(0).name = "Drums";
        EXPECT_TRUE(app.saveProjectPath(song));
    }
};

}  // namespace

TEST(UnsavedChanges, ModifiedFlagFollowsTheUndoPositionAgainstTheSavedOne) {
    Fixture f;
    App& app = f.app;
    // Each step's act runs on the one shared app in table order, and its flag is checked straight
    // after. Each expectation therefore depends on every step before it.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool modified;
    };
    // Trace: a save marks the current history position; the edit moves one past it (modified),
    // undo returns (clean) and redo leaves again. The second save marks the redo position; undoing
    // from there is modified again. The new edit replaces the redo branch that held the saved
    // position, so undoing back stays modified. Open and New each start clean, and the sample
    // import is an undoable step like a rename.
    const Step steps[] = {
        {"after save", [] {}, false},
        {"edit", [&] { renameFirstTrack(app, "A"); }, true},
        {"undo to the saved state", [&] { app.undo(); }, false},
        {"redo", [&] { app.redo(); }, true},
        {"save", [&] { app.saveProjectPath(f.song); }, false},
        {"undo past the saved state", [&] { app.undo(); }, true},
        {"a new edit replaces the redo branch", [&] { renameFirstTrack(app, "B"); }, true},
        {"undo back: the saved state is gone from the history", [&] { app.undo(); }, true},
        {"open", [&] { app.openProjectPath(f.other); }, false},
        {"sample added to the pool", [&] {
             // The WAV is written fresh inside the temp directory, so the import reads a real
             // file.
             std::string wav = f.dir.file("kick.wav");
             qdtest::writeWav(wav, qdtest::WavSpec{}, qdtest::sineFrames(220, 44100, 441, 1));
             app.addSampleFile(wav);
         }, true},
        {"undo takes the sample back: as opened", [&] { app.undo(); }, false},
        {"redo imports it again", [&] { app.redo(); }, true},
        {"new project", [&] { app.newProject(); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        // The step's label names the failing row.
        EXPECT_EQ(app.projectModified(), s.modified) << s.what;
    }
}

TEST(UnsavedChanges, TrimmingTheHistoryNeverMatchesTheSavedStateByAccident) {
    Fixture f;
    App& app = f.app;
    // Five renames more than kMaxEntries overflow the history, so its oldest entries are trimmed,
    // the saved position among them. Undoing to the start then reaches a state that was never
    // saved.
    for (int i = 0; i < History::kMaxEntries + 5; ++i) renameFirstTrack(app, "n" + std::to_string(i));
    while (app.history.canUndo()) app.undo();
    EXPECT_TRUE(app.projectModified());  // the oldest kept state is not the saved one
}

TEST(UnsavedChanges, WindowTitleNamesTheFileAndMarksChanges) {
    Fixture f;
    App& app = f.app;
    // With a path, the title carries the file name, and any change appends " *".
    EXPECT_EQ(app.windowTitle(), "Vandrel - song.qdmp");
    renameFirstTrack(app, "A");
    EXPECT_EQ(app.windowTitle(), "Vandrel - song.qdmp *");
    app.newProject();
    // Without a path, the title falls back to a fixed program title; the change marker still
    // follows it, and projectDisplayName reports "Untitled".
    EXPECT_EQ(app.windowTitle(), "Vandrel v0.0.1.12 - Sampler DAW");
    renameFirstTrack(app, "A");
    EXPECT_EQ(app.windowTitle(), "Vandrel v0.0.1.12 - Sampler DAW *");
    EXPECT_EQ(app.projectDisplayName(), "Untitled");
}

TEST(UnsavedChanges, UnmodifiedProjectIsNotAsked) {
    Fixture f;
    App& app = f.app;
    // The guarded-route test pairs 9 with Quit. An unmodified project skips the question, so
    // dispatchAction quits at once.
    app.pendingAction = 9;
    app.dispatchAction();
    EXPECT_EQ(app.unsaved.guardAction, App::Discard::None);
    EXPECT_FALSE(app.running);
}

// Every guarded route with every answer.
TEST(UnsavedChanges, EachGuardedActionWithEachAnswer) {
    enum Route { MenuNew, MenuOpen, Drop, Quit };
    enum Answer { Cancel, DontSave, SaveToPath, SaveFails };
    // There are sixteen combinations, and each builds a fresh Fixture so no state carries over
    // between them.
    for (Route route : {MenuNew, MenuOpen, Drop, Quit}) {
        for (Answer answer : {Cancel, DontSave, SaveToPath, SaveFails}) {
            SCOPED_TRACE(testing::Message() << "route " << route << " answer " << answer);
            Fixture f;
            App& app = f.app;
            renameFirstTrack(app, "Edited");
            // A path under a folder that is not there makes the save fail. SaveFails then sends
            // the same Save answer as SaveToPath.
            if (answer == SaveFails) app.project.path = f.dir.file("no such folder/song.qdmp");
            // Snapshot taken before the question, so the checks below can tell whether answering
            // wrote song.qdmp.
            const std::string diskBefore = fileText(f.song);

            if (route == MenuNew) app.pendingAction = 1;
            if (route == MenuOpen) app.pendingAction = 2;
            if (route == Quit) app.pendingAction = 9;
            // A drop is fed through droppedPaths and handleDrop rather than through pendingAction.
            if (route == Drop) {
                app.droppedPaths = {f.other};
                app.handleDrop();
            } else {
                app.dispatchAction();
            }
            // Every route must only raise the question at first: a guard stored, the popup
            // pending, the app running and the edit intact. The ASSERT stops this combination if
            // nothing was guarded.
            ASSERT_NE(app.unsaved.guardAction, App::Discard::None);
            EXPECT_TRUE(app.unsaved.guardPopupPending);
            EXPECT_TRUE(app.running);
            EXPECT_EQ(app.project.tracks.at(0).name, "Edited");

            // SaveToPath and SaveFails both answer Save; they differ only in the project path set
            // above.
            app.answerGuard(answer == Cancel     ? App::GuardAnswer::Cancel
                            : answer == DontSave ? App::GuardAnswer::DontSave
                                                 : App::GuardAnswer::Save);
            // Any answer, including a failed save, clears the stored guard.
            EXPECT_EQ(app.unsaved.guardAction, App::Discard::None);

            // Only a discard or a save that succeeded carries out the route. Cancel and a failed
            // save leave the project as it was.
            const bool ran = answer == DontSave || answer == SaveToPath;
            if (answer == SaveToPath) {
                EXPECT_NE(fileText(f.song).find("Edited"), std::string::npos);
            } else {
                EXPECT_EQ(fileText(f.song), diskBefore);
            }
            // When not carried out, the edit stays, the project stays modified, the app keeps
            // running and no file dialog opens.
            if (!ran) {
                EXPECT_EQ(app.project.tracks.at(0).name, "Edited");
                EXPECT_TRUE(app.projectModified());
                EXPECT_TRUE(app.running);
                EXPECT_FALSE(app.fileDialog.open);
                continue;
            }
            switch (route) {
                case MenuNew:
                    EXPECT_TRUE(app.project.path.empty());
                    // New leaves no path and a first track under its default name.
                    EXPECT_EQ(app.project.tracks.at(0).name, "Drum Rack");
                    break;
                case MenuOpen:
                    // Open does not load a file directly; it shows the file dialog with purpose 1.
                    EXPECT_TRUE(app.fileDialog.open);
                    EXPECT_EQ(app.dialogPurpose, 1);
                    break;
                case Drop:
                    // The drop opens the dropped project, recognised by the "Other" name the
                    // Fixture saved in it.
                    EXPECT_EQ(app.project.path, f.other);
                    EXPECT_EQ(app.project.tracks.at(0).name, "Other");
                    break;
                case Quit: EXPECT_FALSE(app.running); break;
            }
        }
    }
}

TEST(UnsavedChanges, SaveWithoutPathGoesThroughTheBrowserThenCarriesOn) {
    TempDir dir;
    App app;
    app.addDefaultTracks();
    renameFirstTrack(app, "Edited");
    // One App serves both passes. The first pass cancels the browser and drops the New, so the
    // second pass must raise the question again.
    for (bool chosen : {false, true}) {
        app.pendingAction = 1;
        app.dispatchAction();
        app.answerGuard(App::GuardAnswer::Save);
        ASSERT_TRUE(app.fileDialog.open);
        // With no project path, a Save answer opens the browser with purpose 9 instead of saving.
        EXPECT_EQ(app.dialogPurpose, 9);
        // Closing the dialog by hand and setting its result stands in for the user's choice; an
        // empty result is a cancel.
        app.fileDialog.open = false;
        // The chosen name has no extension, and the saved file appears as first.qdmp, as checked
        // below.
        app.fileDialog.result = chosen ? dir.file("first") : "";
        app.dispatchDialogResult();
        if (!chosen) {  // browser cancelled: nothing saved, nothing discarded
            EXPECT_EQ(app.project.tracks.at(0).name, "Edited");
            EXPECT_TRUE(app.projectModified());
            EXPECT_EQ(app.unsaved.guardAction, App::Discard::None);
        }
    }
    EXPECT_NE(fileText(dir.file("first.qdmp")).find("Edited"), std::string::npos);
    EXPECT_EQ(app.project.tracks.at(0).name, "Drum Rack");  // then the new project
    EXPECT_FALSE(app.projectModified());
}

TEST(UnsavedChanges, FilesDroppedAfterTheProjectWaitForTheAnswer) {
    Fixture f;
    App& app = f.app;
    std::string wav = f.dir.file("kick.wav");
    ASSERT_TRUE(qdtest::writeWav(wav, qdtest::WavSpec{}, qdtest::sineFrames(220, 44100, 441, 1)));
    renameFirstTrack(app, "Edited");
    // The project comes first in the drop, so the question is raised before the WAV is imported.
    app.droppedPaths = {f.other, wav};
    app.handleDrop();
    EXPECT_TRUE(app.project.samples.empty());
    app.answerGuard(App::GuardAnswer::DontSave);
    // Required because the second handleDrop call works only off the pending drop: it opens the
    // project and then imports the WAV into it.
    ASSERT_TRUE(app.dropPending);
    app.handleDrop();
    EXPECT_EQ(app.project.path, f.other);
    EXPECT_EQ(app.project.samples.size(), 1u);  // the sample went into the project just opened
}

// The question in the real frame: it opens, and its keys answer it.
TEST(UnsavedChanges, QuestionOpensInTheFrameAndAnswersToKeys) {
    struct Case {
        int key;
        bool ran;
    };
    // Escape cancels, D discards, and Enter saves. Only D and Enter let the quit go ahead.
    for (Case c : {Case{GLFW_KEY_ESCAPE, false}, Case{GLFW_KEY_D, true}, Case{GLFW_KEY_ENTER, true}}) {
        Fixture f;
        App& app = f.app;
        qdtest::UiHarness ui;
        // Two frames run before the edit and two after the quit is requested. The popup is then
        // queried inside a frame of its own, right after frameOne.
        ui.frames(app, 2);
        renameFirstTrack(app, "Edited");
        app.pendingAction = 9;
        ui.frames(app, 2);
        bool open = false;
        ui.frame([&] {
            app.frameOne();
            open = ImGui::IsPopupOpen("Unsaved Changes");
        });
        EXPECT_TRUE(open);
        EXPECT_TRUE(app.running);
        // tapKey drives the key through the frame, so the answer comes from the popup's own key
        // handling.
        ui.tapKey(app, c.key);
        EXPECT_EQ(app.running, !c.ran) << c.key;
        EXPECT_EQ(app.unsaved.guardAction, App::Discard::None);
        // Only Enter writes the edit to song.qdmp; Escape and D leave the file untouched.
        EXPECT_EQ(fileText(f.song).find("Edited") != std::string::npos, c.key == GLFW_KEY_ENTER);
    }
}
