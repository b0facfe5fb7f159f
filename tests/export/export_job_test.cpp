// The export job (worker thread, atomics, extension rule) and the export dialog,
// driven through the headless UI harness.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "ui/export/export_dialog.h"
#include "support/wav.h"
#include "export/export_form.h"
#include "support/frame_rig.h"
#include "support/project_builders.h"
#include "support/drawn_text.h"
#include "support/temp_home.h"

namespace qd {
namespace {

// A project of `clips` one-second clips of a sine, laid end to end.
void fillProject(App& app, int clips) {
    int t = app.project.addTrack("A");
    int id = qdtest::addToneSample(app, 220, 1.0);
    for (int i = 0; i < clips; ++i) {
        Clip c;
        c.sampleId = id;
        c.trackId = t;
        c.start = float(i);
        c.length = 1;
        c.srcEnd = 1;
        app.project.addClip(c);
    }
}

bool waitDone(App& app) {
    for (int i = 0; i < 3000 && !app.exportJob.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return app.exportJob.done.load();
}

struct ExportFixture : ::testing::Test {
    qdtest::TempDir dir;
    App app;
};

using ExportJob = ExportFixture;

TEST_F(ExportJob, ExtensionFollowsTheFormat) {
    fillProject(app, 1);
    struct Case {
        const char* name;
        int format;
        const char* expected;
    } cases[] = {{"song.wav", 3, "song.mp3"}, {"take", 3, "take.mp3"}, {"mix.mp3", 0, "mix.wav"},
                 {"a.b/track", 1, "a.b/track.flac"}, {"x.WAV", 2, "x.ogg"}};
    std::filesystem::create_directories(dir.file("a.b"));
    for (const Case& c : cases) {
        app.exportJob.settings.format = c.format;
        ASSERT_TRUE(app.exportMixdown(dir.file(c.name).c_str()));
        EXPECT_EQ(app.exportJob.path, dir.file(c.expected));
        ASSERT_TRUE(waitDone(app));
        EXPECT_TRUE(app.exportJob.ok) << c.name << ": " << app.exportJob.message;
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.expected))) << c.expected;
        app.finishExport();
    }
}

TEST_F(ExportJob, FromPlayheadRendersToTheEnd) {
    fillProject(app, 3);
    app.exportJob.settings.bitDepth = 2;
    app.exportJob.fromPlayhead = true;
    app.playhead = 2.5f;
    ASSERT_TRUE(app.exportMixdown(dir.file("tail.wav").c_str()));
    EXPECT_DOUBLE_EQ(app.exportJob.options.startSec, 2.5);
    EXPECT_EQ(app.exportJob.options.endSec, 0);
    ASSERT_TRUE(waitDone(app));
    ASSERT_TRUE(app.exportJob.ok) << app.exportJob.message;
    app.finishExport();
    // 32-bit float stereo: 44-byte header, 8 bytes per frame.
    EXPECT_EQ(std::filesystem::file_size(dir.file("tail.wav")),
              44u + 8u * uint64_t(std::floor((3.0 + 0.05 - 2.5) * 44100)));
    EXPECT_EQ(app.exportJob.settings.startSec, 0);  // the dialog's settings are untouched
}

// Range: the whole song, or exactly the loop region (on or off); without a
// region the export does not start and the dialog cannot export.
TEST_F(ExportJob, RangeWholeSongOrLoopRegion) {
    struct Case {
        const char* name;
        int range;
        float loopStart, loopEnd;
        bool loopOn, fromPlayhead;
        bool starts;
        double seconds;  // of the file
    } cases[] = {
        {"whole song", kExportWholeSong, 1.0f, 2.5f, true, false, true, 3.05},
        {"loop region", kExportLoopRegion, 1.0f, 2.5f, true, false, true, 1.5},
        {"a loop region switched off still counts", kExportLoopRegion, 0.5f, 1.0f, false, false, true, 0.5},
        {"the loop region wins over the playhead", kExportLoopRegion, 1.0f, 2.0f, true, true, true, 1.0},
        {"no loop region", kExportLoopRegion, -1.0f, 0.0f, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        fillProject(app, 3);
        app.project.loopStart = c.loopStart;
        app.project.loopEnd = c.loopEnd;
        app.project.loopEnabled = c.loopOn;
        app.playhead = 0.25f;
        app.exportJob.fromPlayhead = c.fromPlayhead;
        app.exportJob.settings.bitDepth = 2;
        app.exportJob.settings.range = c.range;
        double a = 0, b = 0;
        EXPECT_EQ(exportFormView(app.exportJob.settings, loopRegionRange(app.project, a, b)).canExport, c.starts);
        const std::string out = dir.file(std::string("range") + std::to_string(&c - cases) + ".wav");
        ASSERT_EQ(app.exportMixdown(out.c_str()), c.starts);
        if (!c.starts) {
            EXPECT_EQ(app.statusText, "Export: the project has no loop region");
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ASSERT_TRUE(waitDone(app));
        ASSERT_TRUE(app.exportJob.ok) << app.exportJob.message;
        app.finishExport();
        EXPECT_EQ(std::filesystem::file_size(out), 44u + 8u * uint64_t(std::floor(c.seconds * 44100)));
        EXPECT_EQ(app.exportJob.settings.startSec, 0);  // the dialog's settings are untouched
    }
}

TEST_F(ExportJob, CancelMidRenderThenANewExportRuns) {
    fillProject(app, 1500);
    ASSERT_TRUE(app.exportMixdown(dir.file("long.wav").c_str()));
    EXPECT_FALSE(app.exportMixdown(dir.file("second.wav").c_str()));  // one job at a time
    app.exportJob.cancel.store(true);
    ASSERT_TRUE(waitDone(app));
    EXPECT_FALSE(app.exportJob.ok);
    EXPECT_EQ(app.exportJob.message, "Cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir.file("long.wav")));
    EXPECT_FALSE(app.exportMixdown(dir.file("second.wav").c_str()));  // until acknowledged
    app.finishExport();

    app.project = Project{};
    fillProject(app, 2);
    ASSERT_TRUE(app.exportMixdown(dir.file("second.wav").c_str()));
    ASSERT_TRUE(waitDone(app));
    EXPECT_TRUE(app.exportJob.ok) << app.exportJob.message;
    EXPECT_EQ(app.exportJob.progress.load(), 1.0f);
    app.finishExport();
}

TEST_F(ExportJob, ProjectEditsDuringTheJobDoNotReachIt) {
    fillProject(app, 400);
    app.exportJob.settings.bitDepth = 2;
    ASSERT_TRUE(app.exportMixdown(dir.file("snap.wav").c_str()));
    app.project.clips.resize(1);  // the worker renders its own copy
    app.project.samples.clear();
    ASSERT_TRUE(waitDone(app));
    ASSERT_TRUE(app.exportJob.ok) << app.exportJob.message;
    app.finishExport();
    EXPECT_EQ(std::filesystem::file_size(dir.file("snap.wav")), 44u + 8u * uint64_t(std::floor(400.05 * 44100)));
}

TEST_F(ExportJob, ShutdownCancelsARunningJob) {
    fillProject(app, 3000);
    ASSERT_TRUE(app.exportMixdown(dir.file("quit.wav").c_str()));
    app.shutdown();
    EXPECT_FALSE(app.exportJob.thread.joinable());
    EXPECT_FALSE(std::filesystem::exists(dir.file("quit.wav")));
}

TEST(ExportForm, RowsFollowTheFormat) {
    MixdownOptions o;
    o.bitDepth = 2;
    ExportFormView wav = exportFormView(o);
    EXPECT_TRUE(wav.bitDepthRow);
    EXPECT_EQ(wav.bitDepthItems, 3);
    EXPECT_EQ(wav.bitDepthShown, 2);
    EXPECT_FALSE(wav.ditherRow);
    o.format = 1;  // FLAC after 32-bit float
    ExportFormView flac = exportFormView(o);
    EXPECT_EQ(flac.bitDepthItems, 2);
    EXPECT_STREQ(kExportBitDepths[flac.bitDepthShown], "24-bit");
    EXPECT_FALSE(flac.ditherRow);
    o.bitDepth = 0;
    EXPECT_TRUE(exportFormView(o).ditherRow);
    o.format = 3;
    EXPECT_FALSE(exportFormView(o).bitDepthRow);
    EXPECT_FALSE(exportFormView(o).ditherRow);
    o.format = 9;
    EXPECT_EQ(exportFormView(o).format, 0);
    o.format = 4;
    EXPECT_FALSE(exportFormView(o).canExport);
    o.coverPath = "/x/cover.png";
    EXPECT_TRUE(exportFormView(o).canExport);
    struct Rate {
        int rate, index;
    } rates[] = {{44100, 0}, {48000, 1}, {96000, 2}, {22050, 1}};
    for (const Rate& r : rates) {
        o.sampleRate = r.rate;
        EXPECT_EQ(exportFormView(o).rateIndex, r.index) << r.rate;
    }
    EXPECT_EQ(MixdownOptions{}.sampleRate, kExportRates[exportFormView(MixdownOptions{}).rateIndex]);
    EXPECT_STREQ(kExportChannelLabels[exportFormView(MixdownOptions{}).channelsIndex], "Stereo");
    o.channels = 1;
    EXPECT_STREQ(kExportChannelLabels[exportFormView(o).channelsIndex], "Mono");
}

// Dialog through the harness: items are reached by their ImGui ids.
struct ExportDialog : ExportFixture {
    qdtest::FrameRig rig{[this] {
        drawExportModal(app);
        app.dispatchAction();
    }};
    void frame() { rig.frame(); }
    ImGuiWindow* window() { return ImGui::FindWindowByName("Export Mixdown"); }
    bool shown() {
        ImGuiWindow* w = window();
        return w && w->Active;
    }
    void press(const char* label, ImGuiID base = 0) { ASSERT_TRUE(rig.press("Export Mixdown", label, base)); }
    int tableRows(const char* id) {
        ImGuiTable* t = ImGui::TableFindByID(window()->GetID(id));
        return t ? t->CurrentRow + 1 : -1;
    }
};

TEST_F(ExportDialog, ExportOpensTheBrowserUnlessMp4LacksACover) {
    app.exportJob.dialogOpen = true;
    frame();
    frame();
    ASSERT_TRUE(shown());
    app.exportJob.settings.format = 4;
    frame();
    press("[ EXPORT... ]");
    EXPECT_TRUE(app.exportJob.dialogOpen);
    EXPECT_FALSE(app.fileDialog.open);

    app.exportJob.settings.coverPath = dir.file("cover.png");
    frame();
    press("[ EXPORT... ]");
    EXPECT_FALSE(app.exportJob.dialogOpen);
    EXPECT_TRUE(app.fileDialog.open);
    EXPECT_EQ(app.fileDialog.filter, "*.mp4");
    EXPECT_EQ(app.dialogPurpose, kPurposeExportMixdown);
    EXPECT_FALSE(shown());
}

TEST_F(ExportDialog, FlacAfterFloatHidesTheDitherRow) {
    app.exportJob.dialogOpen = true;
    app.exportJob.settings.bitDepth = 2;
    frame();
    frame();
    EXPECT_EQ(tableRows("##exptab"), 4);  // format, bit depth, sample rate, channels
    app.exportJob.settings.bitDepth = 0;
    frame();
    EXPECT_EQ(tableRows("##exptab"), 5);  // and dither
    app.exportJob.settings.format = 1;
    app.exportJob.settings.bitDepth = 2;
    frame();
    EXPECT_EQ(tableRows("##exptab"), 4);
    app.exportJob.settings.format = 3;
    frame();
    EXPECT_EQ(tableRows("##exptab"), 3);  // format, sample rate and channels only
}

TEST_F(ExportDialog, ChannelsRowChoosesMonoAndTheSettingsKeepIt) {
    qdtest::TempHome home;
    app.exportJob.dialogOpen = true;
    frame();
    frame();
    press("##ch", window()->GetID("##exptab"));
    const std::string list = qdtest::openPopupWindow(1);  // over the dialog's own modal
    ASSERT_NE(list, "");
    // A combo's items are numbered under the popup's id.
    ASSERT_TRUE(rig.press(list.c_str(), "Mono", ImGui::FindWindowByName(list.c_str())->GetID(1)));
    EXPECT_EQ(app.exportJob.settings.channels, 1);
    app.saveConfig();
    App back;
    back.loadConfig();
    EXPECT_EQ(back.exportJob.settings.channels, 1);
}

TEST_F(ExportDialog, CoverButtonRoundTripsThroughTheBrowser) {
    app.exportJob.dialogOpen = true;
    frame();
    frame();
    press("[ select image... ]", window()->GetID("##metatab"));
    EXPECT_FALSE(app.exportJob.dialogOpen);
    EXPECT_TRUE(app.fileDialog.open);
    EXPECT_EQ(app.fileDialog.title, "Pick Cover Image");
    EXPECT_EQ(app.dialogPurpose, kPurposeCoverImage);
    app.fileDialog.open = false;
    app.fileDialog.result = dir.file("art.png");
    app.dispatchDialogResult();
    EXPECT_EQ(app.exportJob.settings.coverPath, dir.file("art.png"));
    EXPECT_TRUE(app.exportJob.dialogOpen);
}

TEST_F(ExportDialog, ProgressViewCancelsAndAcknowledges) {
    fillProject(app, 1500);
    ASSERT_TRUE(app.exportMixdown(dir.file("long.wav").c_str()));
    frame();
    frame();
    ASSERT_TRUE(shown());
    if (!app.exportJob.done.load()) press("[ CANCEL ]");
    ASSERT_TRUE(waitDone(app));
    EXPECT_EQ(app.exportJob.message, "Cancelled");
    frame();
    press("[ OK ]");
    EXPECT_FALSE(app.exportJob.thread.joinable());
    EXPECT_FALSE(app.exportJob.done.load());
    EXPECT_FALSE(shown());
    app.project = Project{};
    fillProject(app, 1);
    EXPECT_TRUE(app.exportMixdown(dir.file("again.wav").c_str()));
    waitDone(app);
    app.finishExport();
}

}  // namespace
}  // namespace qd
