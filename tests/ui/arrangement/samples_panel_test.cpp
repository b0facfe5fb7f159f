// The samples panel: rows, the filter, insert, copy, rename, delete, and the
// start of a drag onto the arrangement.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/dock.h"
#include "support/drawn_text.h"
#include "support/frame_rig.h"
#include "support/item_finder.h"
#include "support/project_builders.h"
#include "ui/arrangement/canvas_rig.h"
#include "ui/arrangement/samples_panel.h"
#include "view/dock_layout.h"
#include "ui/common/theme.h"

using namespace qd;

namespace {

struct PanelRig {
    App app;
    qdtest::FrameRig rig{[this] { body(); }};
    PanelRig() {
        app.pianoRoll.open = false;
        app.dock.panelsW = 420;  // wide enough that names are not clipped by the duration
        app.dock.panelsWLoaded = true;
    }
    void body() {
        drawGod(app);
        drawSamplesPanel(app);
        sampleDragFrame(app);
    }
    int sample(const std::string& name, double seconds, const std::string& path = "") {
        int id = qdtest::addSample(app, name, seconds);
        app.project.sampleById(id)->path = path;
        return id;
    }
    std::string listName() { return qdtest::findWindowName("SAMPLES/SmpList"); }
    std::vector<qdtest::DrawnLine> rows() { return qdtest::drawnLines(listName().c_str()); }
    // The texts of the list, top to bottom.
    std::vector<std::string> rowTexts() {
        std::vector<std::string> v;
        for (const auto& l : rows()) v.push_back(l.text);
        return v;
    }
    // A point on the label of sample `id` as drawn.
    ImVec2 labelOf(int id) {
        const Sample* s = app.project.sampleById(id);
        char label[300];
        std::snprintf(label, sizeof label, "%s.%03d", s->name.c_str(), id % 1000);
        // The name and the duration may read as one line: match its start.
        const std::string want = qdtest::unspaced(label);
        const qdtest::DrawnLine* l = nullptr;
        auto lines = rows();
        for (const auto& x : lines)
            if (x.text.rfind(want, 0) == 0) l = &x;
        if (!l) return ImVec2(-1, -1);
        return ImVec2(l->left + 4, (l->top + l->bottom) * 0.5f);
    }
    // Presses a button of the row of sample `id`.
    bool pressInRow(int id, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(listName().c_str());
        return w && rig.press(w->Name, label, w->GetID(id));
    }
    void typeFilter(const char* text) {
        // A text field takes typing after a click (not after a nav activation): find it
        // along the panel's first row, beside the import button.
        ImGuiWindow* w = ImGui::FindWindowByName("SAMPLES");
        ASSERT_NE(w, nullptr);
        const float y = w->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
        ImVec2 at = qdtest::findItemOnRow(rig.ui, [this] { rig.frame(); }, "SAMPLES", w->GetID("##smpfilter"), y);
        ASSERT_GE(at.x, 0);
        rig.click(at);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        rig.frames(2);
    }
    void key(int glfwKey) {
        rig.ui.keyDown(glfwKey);
        rig.frames(1);
        rig.ui.keyUp(glfwKey);
        rig.frames(1);
    }
};

TEST(SamplesPanel, RowShowsNameWithIdAndRoundedDuration) {
    PanelRig r;
    int a = r.sample("long", 90.4);
    int b = r.sample("short", 29.6);
    r.rig.frames(3);
    char la[32], lb[32];
    std::snprintf(la, sizeof la, "long.%03d", a % 1000);
    std::snprintf(lb, sizeof lb, "short.%03d", b % 1000);
    // Each name, then its duration (which may read as one line with the "+" beside it).
    const std::vector<std::string> texts = r.rowTexts();
    auto at = [&](const std::string& start) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].rfind(start, 0) == 0) return int(i);
        return -1;
    };
    ASSERT_GE(at(la), 0);
    ASSERT_GE(at(lb), 0);
    EXPECT_EQ(at("1:30"), at(la) + 1);
    EXPECT_EQ(at("0:30"), at(lb) + 1);
    auto all = qdtest::drawnLines("SAMPLES");
    EXPECT_NE(qdtest::findLine(all, "2"), nullptr);  // the pool size
}

TEST(SamplesPanel, FilterMatchesNameOrFileNameIgnoringCase) {
    struct Case {
        const char* filter;
        std::vector<std::string> listed;  // sample names
        bool noMatches;
    };
    const Case cases[] = {
        {"KICK", {"Kick 01", "snare"}, false},  // snare's file is /drums/kick_02.wav
        {"hat", {"hat"}, false},
        {"drums", {}, true},  // folders do not count
        {"zzz", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        PanelRig r;
        r.sample("Kick 01", 1.0, "/x/a.wav");
        r.sample("snare", 1.0, "/drums/kick_02.wav");
        r.sample("hat", 1.0, "/drums\\hat.wav");
        r.sample("Tom", 1.0);
        r.rig.frames(3);
        r.typeFilter(c.filter);
        std::vector<std::string> shown;
        for (const Sample& s : r.app.project.samples)
            if (r.labelOf(s.id).x >= 0) shown.push_back(s.name);
        EXPECT_EQ(shown, c.listed);
        auto lines = r.rows();
        EXPECT_EQ(qdtest::findLine(lines, "no matches") != nullptr, c.noMatches);
    }
}

TEST(SamplesPanel, FilterClearButtonListsEverythingAgain) {
    PanelRig r;
    r.sample("kick", 1.0);
    r.sample("hat", 1.0);
    r.rig.frames(3);
    r.typeFilter("hat");
    EXPECT_LT(r.labelOf(r.app.project.samples[0].id).x, 0);
    ASSERT_TRUE(r.rig.press("SAMPLES", "X"));
    EXPECT_GE(r.labelOf(r.app.project.samples[0].id).x, 0);
}

TEST(SamplesPanel, PlusInsertsAfterTheSelectedTracksLastClipAndSelectsIt) {
    PanelRig r;
    int t1 = r.app.project.addTrack("one");
    int t2 = r.app.project.addTrack("two");
    int s = r.sample("kick", 2.0);
    qdtest::addClip(r.app, t1, s, {0.0f, 5.0f, 0.0f, 2.0f});
    int selected = qdtest::addClip(r.app, t2, s, {1.0f, 2.0f, 0.0f, 2.0f});
    r.app.selectedClips = {selected};
    r.rig.frames(3);
    ASSERT_TRUE(r.pressInRow(s, "+"));
    auto clips = qdtest::clipsOn(r.app, t2);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_FLOAT_EQ(clips[1].start, 3.05f);
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{clips[1].id}));
    EXPECT_EQ(r.app.history.entries.back().label, "Insert clip from sample");
}

TEST(SamplesPanel, PlusWithoutTracksAsksForOne) {
    PanelRig r;
    int s = r.sample("kick", 2.0);
    r.rig.frames(3);
    ASSERT_TRUE(r.pressInRow(s, "+"));
    EXPECT_TRUE(r.app.project.clips.empty());
    EXPECT_EQ(r.app.statusText, "Select a track first");
}

TEST(SamplesPanel, CtrlCOverARowFillsTheSampleClipboard) {
    PanelRig r;
    int t = r.app.project.addTrack("one");
    int s = r.sample("kick", 2.0);
    r.app.clipClipboard.push_back(Clip{});
    r.rig.frames(3);
    ImVec2 at = r.labelOf(s);
    r.rig.ui.mouseMove(at.x, at.y);
    r.rig.frames(2);
    r.rig.ui.mods(true, false);
    r.key(GLFW_KEY_C);
    r.rig.ui.mods(false, false);
    EXPECT_EQ(r.app.sampleClipboard, s);
    EXPECT_TRUE(r.app.clipClipboard.empty());
    EXPECT_EQ(r.app.statusText, "Sample copied - paste in the arrangement");
    // ...and paste places the sample.
    pasteAt(r.app, 0.0f, 0, false);
    EXPECT_EQ(qdtest::clipsOn(r.app, t).size(), 1u);
}

// Opens the row menu of sample `id` with a right click on its label.
void openRowMenu(PanelRig& r, int id) {
    r.rig.frames(2);
    r.rig.click(r.labelOf(id), 1);
    ASSERT_NE(qdtest::openPopupWindow(0), "");
}

TEST(SamplesPanel, RenameFromTheRowMenu) {
    struct Case {
        const char* name;
        const char* typed;  // replaces the selected name; "" erases it
        const char* button;
        const char* expect;
    };
    const Case cases[] = {
        {"NewName", "Kick Deep", "OK", "Kick Deep"},
        {"EmptyNameKeepsTheOld", "", "OK", "kick"},
        {"Cancel", "Other", "Cancel", "kick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig r;
        int s = r.sample("kick", 1.0, "/x/kick.wav");
        openRowMenu(r, s);
        auto menu = qdtest::drawnLines(qdtest::openPopupWindow(0).c_str());
        ASSERT_FALSE(menu.empty());
        EXPECT_EQ(menu[0].text, "/x/kick.wav");
        ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Rename..."));
        EXPECT_EQ(r.app.samples.renameId, s);
        r.rig.frames(2);  // the name field takes the focus with its text selected
        if (*c.typed) ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        else r.key(GLFW_KEY_BACKSPACE);
        r.rig.frames(1);
        std::string popup = qdtest::openPopupWindow(0);
        ASSERT_NE(popup, "");
        ASSERT_TRUE(r.rig.press(popup.c_str(), c.button));
        EXPECT_EQ(r.app.project.sampleById(s)->name, c.expect);
        EXPECT_EQ(r.app.samples.renameId, 0);
        EXPECT_EQ(qdtest::openPopupWindow(0), "");
    }
}

TEST(SamplesPanel, DeleteUsedSampleAfterConfirmation) {
    PanelRig r;
    int t = r.app.project.addTrack("one");
    int s = r.sample("kick", 1.0);
    int keep = r.sample("hat", 1.0);
    qdtest::addClip(r.app, t, s, {0.0f, 1.0f, 0.0f, 1.0f});
    qdtest::addClip(r.app, t, s, {2.0f, 1.0f, 0.0f, 1.0f});
    qdtest::addClip(r.app, t, keep, {4.0f, 1.0f, 0.0f, 1.0f});
    openRowMenu(r, s);
    std::string menu = qdtest::openPopupWindow(0);
    // "No" keeps everything.
    ASSERT_TRUE(r.rig.press(menu.c_str(), "Delete..."));
    std::string confirm = qdtest::openPopupWindow(1);
    ASSERT_NE(confirm, "");
    auto lines = qdtest::drawnLines(confirm.c_str());
    EXPECT_NE(qdtest::findLine(lines, "Remove sample and its clips from this project?"), nullptr);
    ASSERT_TRUE(r.rig.press(confirm.c_str(), "No"));
    EXPECT_EQ(r.app.project.samples.size(), 2u);
    EXPECT_EQ(r.app.project.clips.size(), 3u);

    r.rig.ui.mouseMove(5, 5);
    r.rig.click(ImVec2(5, 5));  // closes the menu
    openRowMenu(r, s);
    menu = qdtest::openPopupWindow(0);
    ASSERT_TRUE(r.rig.press(menu.c_str(), "Delete..."));
    confirm = qdtest::openPopupWindow(1);
    ASSERT_TRUE(r.rig.press(confirm.c_str(), "Yes"));
    EXPECT_EQ(r.app.project.sampleById(s), nullptr);
    ASSERT_EQ(r.app.project.clips.size(), 1u);
    EXPECT_EQ(r.app.project.clips[0].sampleId, keep);
    EXPECT_EQ(r.app.statusText, "Sample deleted (removed 2 clip(s))");
    EXPECT_EQ(qdtest::openPopupWindow(0), "");
    EXPECT_LT(r.labelOf(keep).x + 1, 1e9f);
}

TEST(SamplesPanel, RowMenuColorCopyAndInsert) {
    PanelRig r;
    r.app.project.addTrack("one");
    int t2 = r.app.project.addTrack("two");
    int s = r.sample("kick", 1.0);
    openRowMenu(r, s);
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Color"));
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(1).c_str(), "Ochre"));
    EXPECT_EQ(r.app.project.sampleById(s)->color, trackPalette()[4]);

    openRowMenu(r, s);
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Copy"));
    EXPECT_EQ(r.app.sampleClipboard, s);

    openRowMenu(r, s);
    ASSERT_TRUE(r.rig.press(qdtest::openPopupWindow(0).c_str(), "Insert Into Track"));
    std::string sub = qdtest::openPopupWindow(1);
    auto items = qdtest::drawnLines(sub.c_str());
    // "NN  name": the two spaces part the number from the name.
    char number[16];
    std::snprintf(number, sizeof number, "%02d", t2 % 100);
    const qdtest::DrawnLine* l = qdtest::findLine(items, number);
    ASSERT_NE(l, nullptr);
    const qdtest::DrawnLine* name = qdtest::findLine(items, "two");
    ASSERT_NE(name, nullptr);
    EXPECT_NEAR(name->top, l->top, 1.0f);
    r.rig.click(ImVec2(l->left + 2, (l->top + l->bottom) * 0.5f));
    auto clips = qdtest::clipsOn(r.app, t2);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_FLOAT_EQ(clips[0].start, 0.05f);
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{clips[0].id}));
}

// ---- the drag onto the arrangement --------------------------------------------------------

struct DragCase {
    const char* name;
    float moveBy;  // pointer travel before the release
    bool inHand;   // taken in hand before the release
};

TEST(SamplesPanel, PressArmsADragThatTheReleaseEnds) {
    const DragCase cases[] = {{"ClickWithoutMoving", 0, false}, {"TwoPixels", 2, false}, {"DraggedAway", 40, true}};
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig r;
        int t = r.app.project.addTrack("one");
        int s = r.sample("kick", 1.0);
        r.rig.frames(3);
        ImVec2 at = r.labelOf(s);
        r.rig.ui.mouseMove(at.x, at.y);
        r.rig.frames(1);
        r.rig.ui.mouseDown();
        r.rig.frames(1);
        EXPECT_TRUE(r.app.canvas.poolDragActive);
        EXPECT_FALSE(r.app.canvas.poolDragInHand);
        EXPECT_EQ(r.app.canvas.poolDragSampleId, s);
        r.rig.ui.mouseMove(at.x + c.moveBy, at.y + c.moveBy);
        r.rig.frames(2);
        EXPECT_EQ(r.app.canvas.poolDragInHand, c.inHand);
        EXPECT_EQ(r.app.statusText == "Sample in hand - release over the arrangement to place it", c.inHand);
        // The label follows the pointer, faint until the sample is in hand.
        auto label = qdtest::drawnLines(ImGui::GetForegroundDrawList());
        const qdtest::DrawnLine* l = qdtest::findLine(label, "drop on the arrangement");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->colour, c.inHand ? 0xF0AAB4B4u : 0x6EAAB4B4u);
        r.rig.ui.mouseUp();
        r.rig.frames(1);
        EXPECT_FALSE(r.app.canvas.poolDragActive);
        EXPECT_FALSE(r.app.canvas.poolDragInHand);
        EXPECT_EQ(r.app.canvas.poolDragSampleId, 0);
        EXPECT_TRUE(qdtest::clipsOn(r.app, t).empty());  // released outside the arrangement
        EXPECT_TRUE(qdtest::drawnLines(ImGui::GetForegroundDrawList()).empty());
    }
}

}  // namespace

namespace {

// The whole frame: a row dragged out of the samples panel and released over the
// second lane places one clip there at the snapped pointer time, as one step;
// released over the panel again it places nothing.
TEST(SampleDrag, FromTheRowOntoALane) {
    struct Case {
        const char* name;
        bool ontoLane;
    };
    const Case cases[] = {{"OntoLane2", true}, {"BackOverThePanel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvastest::CanvasRig r;
        r.app.canvas.snapEnabled = true;
        qdtest::addSample(r.app, "kick", 1.5);
        r.frames(3);
        const std::string before = r.text();
        std::string list = qdtest::findWindowName("SAMPLES/SmpList");
        ASSERT_NE(list, "");
        const qdtest::DrawnLine* label = nullptr;
        auto lines = qdtest::drawnLines(list.c_str());
        for (const auto& l : lines)  // the narrow default panel shortens the name ("kic...")
            if (l.text.rfind("ki", 0) == 0) label = &l;
        ASSERT_NE(label, nullptr);
        const ImVec2 from(label->left + 4, (label->top + label->bottom) * 0.5f);
        const ImVec2 to = c.ontoLane ? r.at(4.03f, 1) : ImVec2(from.x + 10, from.y + 40);
        r.press(from);
        EXPECT_TRUE(r.app.canvas.poolDragActive);
        for (int i = 1; i <= 8; ++i)
            r.move(ImVec2(from.x + (to.x - from.x) * float(i) / 8, from.y + (to.y - from.y) * float(i) / 8));
        EXPECT_TRUE(r.app.canvas.poolDragInHand);
        if (c.ontoLane) {
            EXPECT_TRUE(r.app.canvas.ghostVisible);
            EXPECT_EQ(r.app.canvas.ghostTrack, 1);
        }
        r.release();
        EXPECT_FALSE(r.app.canvas.poolDragActive);
        EXPECT_EQ(r.app.canvas.poolDragSampleId, 0);
        if (c.ontoLane) {
            auto clips = qdtest::clipsOn(r.app, r.track(1));
            ASSERT_EQ(clips.size(), 1u);
            EXPECT_FLOAT_EQ(clips[0].start, r.app.grid.snap(r.view().xToTime(std::floor(to.x) - r.rect().origin.x), r.app.canvas.zoom));
            EXPECT_NEAR(clips[0].start, 4.0f, 0.2f);
            EXPECT_EQ(r.steps(), 1);
        } else {
            EXPECT_EQ(r.text(), before);
            EXPECT_EQ(r.steps(), 0);
        }
        EXPECT_FALSE(r.app.canvas.ghostVisible);
    }
}

}  // namespace
