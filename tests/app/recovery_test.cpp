// The recovery copy: written after a change at most every interval, removed when
// the work is saved or discarded, kept after a quit signal, offered and restored
// at the next start, never shared between instances.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "model/file_io.h"
#include "support/files.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

// A private HOME with the settings folder, and Apps that keep recovery copies on a test clock.
struct RecoveryHome {
    TempDir dir;
    std::string oldHome;
    double now = 1000;
    RecoveryHome() {
        oldHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", dir.path.c_str(), 1);
        fs::create_directories(dir.path + "/.config");
    }
    ~RecoveryHome() { setenv("HOME", oldHome.c_str(), 1); }
    void start(App& app) {
        app.addDefaultTracks();
        app.recovery.enabled = true;
        app.recovery.clock = [this] { return now; };
        startRecovery(app);
    }
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path + "/.config/vandrel"))
            if (e.path().extension() == ".qdmp") out.push_back(e.path().string());
        return out;
    }
};

void rename0(App& app, const std::string& name) {
    app.doChange("Rename track", [&] { app.project.tracks.at(0).name = name; });
}

std::string text(const std::string& path) {
    std::string s;
    readFileText(path, s);
    return s;
}

}  // namespace

TEST(Recovery, WrittenNoSoonerThanTheIntervalAfterAChange) {
    RecoveryHome home;
    App app;
    home.start(app);
    recoveryTick(app);
    EXPECT_TRUE(home.copies().empty());  // nothing to keep while unmodified
    rename0(app, "First");
    recoveryTick(app);
    home.now += RecoveryState::kInterval - 1;
    recoveryTick(app);
    EXPECT_TRUE(home.copies().empty());
    home.now += 1;
    recoveryTick(app);
    ASSERT_EQ(home.copies().size(), 1u);
    EXPECT_NE(text(app.recovery.path).find("First"), std::string::npos);

    // The next change waits its own interval; the copy on disk keeps the older state meanwhile.
    rename0(app, "Second");
    recoveryTick(app);
    home.now += 10;
    recoveryTick(app);
    EXPECT_EQ(text(app.recovery.path).find("Second"), std::string::npos);
    home.now += RecoveryState::kInterval;
    recoveryTick(app);
    EXPECT_NE(text(app.recovery.path).find("Second"), std::string::npos);

    // Undo back to the saved (empty) state removes it.
    app.undo();
    app.undo();
    recoveryTick(app);
    EXPECT_TRUE(home.copies().empty());
}

TEST(Recovery, RemovedAfterSaveAndAfterDontSave) {
    RecoveryHome home;
    for (bool save : {true, false}) {
        App app;
        home.start(app);
        rename0(app, "Edited");
        ASSERT_TRUE(writeRecovery(app));
        ASSERT_EQ(home.copies().size(), 1u);
        if (save) {
            ASSERT_TRUE(app.saveProjectPath(home.dir.file("song.qdmp")));
        } else {
            app.pendingAction = 1;
            app.dispatchAction();
            app.answerGuard(App::GuardAnswer::DontSave);
        }
        EXPECT_TRUE(home.copies().empty()) << (save ? "save" : "don't save");
        stopRecovery(app);
    }
}

TEST(Recovery, QuitSignalKeepsTheWorkAndTheNextStartRestoresIt) {
    RecoveryHome home;
    const std::string song = home.dir.file("song.qdmp");
    {
        App app;
        home.start(app);
        ASSERT_TRUE(app.saveProjectPath(song));
        rename0(app, "Unsaved edit");
        app.quitSignal = SIGTERM;
        stopRecovery(app);
    }
    ASSERT_EQ(home.copies().size(), 1u);

    App next;
    home.start(next);
    ASSERT_FALSE(next.recovery.offer.empty());
    EXPECT_TRUE(next.recovery.popupPending);
    EXPECT_EQ(next.recovery.offerTime.size(), 19u);  // "YYYY-MM-DD HH:MM:SS"
    ASSERT_TRUE(restoreRecovery(next));
    EXPECT_EQ(next.project.tracks.at(0).name, "Unsaved edit");
    EXPECT_EQ(next.project.path, song);  // Save goes where the user saved before
    EXPECT_TRUE(next.projectModified());
    EXPECT_EQ(next.windowTitle(), "Vandrel - song.qdmp *");
    // The old copy is gone; this instance's own holds the work now.
    ASSERT_EQ(home.copies().size(), 1u);
    EXPECT_EQ(home.copies()[0], next.recovery.path);

    ASSERT_TRUE(next.saveProjectPath(next.project.path));
    std::string saved = text(song);
    EXPECT_NE(saved.find("Unsaved edit"), std::string::npos);
    EXPECT_EQ(saved.find("recoveryOf"), std::string::npos);
    EXPECT_TRUE(home.copies().empty());
    stopRecovery(next);
}

TEST(Recovery, DecliningRemovesTheCopyAndACleanQuitLeavesNone) {
    RecoveryHome home;
    {
        App app;
        home.start(app);
        rename0(app, "Edited");
        app.quitSignal = SIGHUP;
        stopRecovery(app);
    }
    App next;
    home.start(next);
    ASSERT_FALSE(next.recovery.offer.empty());
    declineRecovery(next);
    EXPECT_TRUE(home.copies().empty());
    EXPECT_EQ(next.project.tracks.at(0).name, "Drum Rack");
    stopRecovery(next);
    EXPECT_TRUE(fs::is_empty(home.dir.path + "/.config/vandrel"));  // lock files tidied too
}

TEST(Recovery, TwoRunningInstancesNeverShareOrOfferEachOthersCopy) {
    RecoveryHome home;
    App first, second;
    home.start(first);
    home.start(second);
    EXPECT_NE(first.recovery.path, second.recovery.path);
    rename0(first, "First");
    ASSERT_TRUE(writeRecovery(first));

    App third;  // starts while `first` runs: its copy is in use, not left behind
    home.start(third);
    EXPECT_TRUE(third.recovery.offer.empty());
    first.quitSignal = SIGKILL;  // as if the process had died with its work unsaved
    stopRecovery(first);
    App fourth;
    home.start(fourth);
    EXPECT_FALSE(fourth.recovery.offer.empty());
    stopRecovery(second);
    stopRecovery(third);
    stopRecovery(fourth);
}
