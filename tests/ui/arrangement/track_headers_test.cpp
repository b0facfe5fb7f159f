// The track header column: names, rename, reorder by drag, the track menu,
// mute and solo, the instrument picker, and alignment with the lanes.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "support/drawn_text.h"
#include "support/frame_rig.h"
#include "support/project_builders.h"
#include "view/canvas_geometry.h"
#include "ui/arrangement/track_headers.h"
#include "ui/common/theme.h"

using namespace qd;

namespace {

// A host window standing in for the canvas: it calls the headers the way the
// canvas does, with its origin, x 0, the ruler height and its own height.
struct HeaderRig {
    App app;
    qdtest::FrameRig rig{[this] { body(); }};
    ImVec2 origin{0, 0};
    float height = 600;

    void body() {
        ImGui::SetNextWindowPos(ImVec2(20, 30));
        ImGui::SetNextWindowSize(ImVec2(700, height + 20));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        origin = ImGui::GetCursorScreenPos();
        drawTrackHeaders(app, origin, 0, kRulerHeight, height);
        ImGui::End();
    }
    CanvasView view() const {
        CanvasView v;
        v.zoom = app.canvas.zoom;
        v.scrollX = app.canvas.scrollX;
        v.scrollY = app.canvas.scrollY;
        v.headerWidth = app.canvas.headerWidth;
        return v;
    }
    // Screen point inside the name area of track index i.
    ImVec2 nameArea(int i) const {
        return ImVec2(origin.x + 4 + (app.canvas.headerWidth - 62) * 0.5f, origin.y + view().laneTop(i) + 12);
    }
    std::vector<qdtest::DrawnLine> lines() { return qdtest::drawnLines("Host"); }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const Track& t : app.project.tracks) v.push_back(t.name);
        return v;
    }
    void key(int glfwKey) {
        rig.ui.keyDown(glfwKey);
        rig.frames(1);
        rig.ui.keyUp(glfwKey);
        rig.frames(1);
    }
};

TEST(TrackHeaders, NumberAndNameBesideTheirLane) {
    HeaderRig r;
    qdtest::addTracks(r.app, 3, "Track");
    r.rig.frames(2);
    auto lines = r.lines();
    for (int i = 0; i < 3; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%02d", i + 1);
        // The number and the name read as one line (spaces are not drawn).
        const qdtest::DrawnLine* n = qdtest::findLine(lines, num + ("Track" + std::to_string(i)));
        ASSERT_NE(n, nullptr) << num;
        EXPECT_NEAR(n->top - r.origin.y, r.view().laneTop(i) + 2, 3.0f);
        EXPECT_NEAR(n->left - r.origin.x, 14, 3.0f);
        EXPECT_EQ(n->colour, palette()[kPalText]);
    }
    // Scrolling the lanes moves the headers with them.
    r.app.canvas.scrollY = 30;
    r.rig.frames(1);
    lines = r.lines();
    const qdtest::DrawnLine* second = qdtest::findLine(lines, "02Track1");
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->top - r.origin.y, r.view().laneTop(1) + 2, 3.0f);
}

TEST(TrackHeaders, LongNamesAreShortenedAndShownWholeOnHover) {
    struct Case {
        float headerWidth;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {168, "Percussions1", "Percussi.."},  // 12 letters, room for 10: 8 and ".."
        {168, "Percussio", "Percussio"},      // 9 letters fit whole
        {168, "Percussi", "Percussi"},
        {112, "Bass", "B.."},  // room for 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderRig r;
        r.app.canvas.headerWidth = c.headerWidth;
        r.app.project.addTrack(c.name);
        r.rig.frames(2);
        auto lines = r.lines();
        // The number, the name and (when they sit close) the M and S toggles read as one line.
        std::string header;
        for (const auto& l : lines)
            if (l.text.rfind("01", 0) == 0) header = l.text;
        if (header.size() > 2 && header.compare(header.size() - 2, 2, "MS") == 0) header.resize(header.size() - 2);
        EXPECT_EQ(header, std::string("01") + c.shown);
        ImVec2 at = r.nameArea(0);
        r.rig.ui.mouseMove(at.x, at.y);
        r.rig.frames(2);
        std::string tip = qdtest::tooltipWindow();
        if (std::string(c.name) == c.shown) {
            EXPECT_EQ(tip, "");
        } else {
            ASSERT_NE(tip, "");
            auto tl = qdtest::drawnLines(tip.c_str());
            EXPECT_NE(qdtest::findLine(tl, c.name), nullptr);
        }
    }
}

TEST(TrackHeaders, DragANameOntoAnotherHeaderReorders) {
    struct Case {
        int from, onto;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, 2, {"T1", "T0", "T2"}},  // first onto third: second place
        {2, 0, {"T2", "T0", "T1"}},
        {1, 1, {"T0", "T1", "T2"}},  // onto itself: nothing
    };
    for (const Case& c : cases) {
        HeaderRig r;
        qdtest::addTracks(r.app, 3);
        r.rig.frames(2);
        r.rig.drag(r.nameArea(c.from), r.nameArea(c.onto), 6);
        EXPECT_EQ(r.names(), c.order) << c.from << " -> " << c.onto;
        if (c.from != c.onto) {
            ASSERT_EQ(r.app.history.entries.size(), 1u);
            EXPECT_EQ(r.app.history.entries.back().label, "Reorder track");
        }
    }
}

TEST(TrackHeaders, DoubleClickRenamesEnterKeepsEscapeDrops) {
    HeaderRig r;
    qdtest::addTracks(r.app, 2);
    r.rig.frames(2);
    ImVec2 at = r.nameArea(1);
    r.rig.ui.mouseMove(at.x, at.y);
    r.rig.frames(1);
    for (int k = 0; k < 2; ++k) {
        r.rig.ui.mouseDown();
        r.rig.frames(1);
        r.rig.ui.mouseUp();
        r.rig.frames(1);
    }
    EXPECT_EQ(r.app.headers.renameTrackId, r.app.project.tracks[1].id);
    EXPECT_STREQ(r.app.headers.renameBuf, "T1");
    r.rig.frames(2);
    ImGui::GetIO().AddInputCharactersUTF8("Bass");  // replaces the selected name
    r.rig.frames(1);
    r.key(GLFW_KEY_ENTER);
    EXPECT_EQ(r.app.headers.renameTrackId, 0);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"T0", "Bass"}));
    EXPECT_EQ(r.app.history.entries.back().label, "Rename track");

    // Losing the focus drops the edit; an empty name is refused.
    const size_t steps = r.app.history.entries.size();
    std::snprintf(r.app.headers.renameBuf, sizeof r.app.headers.renameBuf, "T0");
    r.app.headers.renameTrackId = r.app.project.tracks[0].id;
    r.rig.frames(3);
    r.rig.click(ImVec2(r.origin.x + 600, r.origin.y + 500));
    r.rig.frames(1);
    EXPECT_EQ(r.app.headers.renameTrackId, 0);
    EXPECT_EQ(r.app.history.entries.size(), steps);

    r.app.headers.renameTrackId = r.app.project.tracks[0].id;
    r.rig.frames(3);
    r.key(GLFW_KEY_BACKSPACE);
    r.key(GLFW_KEY_ENTER);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"T0", "Bass"}));
}

TEST(TrackHeaders, TrackMenu) {
    struct Case {
        const char* name;
        std::vector<std::string> path;
        const char* label;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"AddAbove", {"Add Track Above"}, "New track", {"T0", "Sampler", "T1", "T2"}},
        {"Delete", {"Delete Track"}, "Delete track", {"T0", "T2"}},
        {"Colour", {"Color", "Rose"}, "Set track color", {"T0", "T1", "T2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderRig r;
        qdtest::addTracks(r.app, 3);
        const std::string before = qdtest::dump(r.app.project);
        r.rig.frames(2);
        r.rig.click(r.nameArea(1), 1);
        for (size_t i = 0; i < c.path.size(); ++i) {
            std::string win = qdtest::openPopupWindow(int(i));
            ASSERT_NE(win, "");
            ASSERT_TRUE(r.rig.press(win.c_str(), c.path[i].c_str()));
        }
        EXPECT_EQ(r.names(), c.order);
        ASSERT_EQ(r.app.history.entries.size(), 1u);
        EXPECT_EQ(r.app.history.entries.back().label, c.label);
        if (std::string(c.name) == "Colour") {
            EXPECT_EQ(r.app.project.tracks[1].color, trackPalette()[6]);
        }
        // One undo restores the project exactly.
        r.app.undo();
        EXPECT_EQ(qdtest::dump(r.app.project), before);
    }
}

TEST(TrackHeaders, MuteAndSoloToggleInOneStepEach) {
    HeaderRig r;
    qdtest::addTracks(r.app, 2);
    r.app.project.tracks[0].mute = true;
    r.rig.frames(2);
    auto lines = r.lines();
    const qdtest::DrawnLine* lit = qdtest::findLine(lines, "[M]");
    ASSERT_NE(lit, nullptr);
    EXPECT_NEAR(lit->top - r.origin.y, r.view().laneTop(0) + 4, 6.0f);
    r.rig.click(ImVec2((lit->left + lit->right) * 0.5f, (lit->top + lit->bottom) * 0.5f));
    EXPECT_FALSE(r.app.project.tracks[0].mute);
    EXPECT_EQ(r.app.history.entries.back().label, "Toggle mute");
    EXPECT_EQ(r.app.history.entries.size(), 1u);

    ImGuiWindow* host = ImGui::FindWindowByName("Host");
    ASSERT_TRUE(r.rig.press("Host", "S", host->GetID(r.app.project.tracks[1].id)));
    EXPECT_TRUE(r.app.project.tracks[1].solo);
    EXPECT_EQ(r.app.history.entries.back().label, "Toggle solo");
    EXPECT_EQ(r.app.history.entries.size(), 2u);
}

TEST(TrackHeaders, RecButtonArmsOneAudioTrackAtATime) {
    HeaderRig r;
    qdtest::addTracks(r.app, 2);
    r.rig.frames(2);
    auto rec = [&](int i) {
        const qdtest::DrawnLine* line = nullptr;
        for (const qdtest::DrawnLine& l : r.lines())
            if (l.text == "REC" && std::fabs(l.top - (r.origin.y + r.view().laneTop(i) + 30)) < 6)
                line = &l, r.rig.click(ImVec2((l.left + l.right) * 0.5f, (l.top + l.bottom) * 0.5f));
        return line != nullptr;
    };
    ASSERT_TRUE(rec(0));
    EXPECT_EQ(r.app.audioRec.armedTrack, r.app.project.tracks[0].id);
    ASSERT_TRUE(rec(1));
    EXPECT_EQ(r.app.audioRec.armedTrack, r.app.project.tracks[1].id) << "arming one disarms the other";
    ASSERT_TRUE(rec(1));
    EXPECT_EQ(r.app.audioRec.armedTrack, 0);
    EXPECT_TRUE(r.app.history.entries.empty()) << "arming is not an edit";
}

TEST(TrackHeaders, MidiTrackPicksItsInstrument) {
    HeaderRig r;
    r.app.project.addTrack("Audio");
    int midi = r.app.project.addTrack("Keys");
    r.app.project.trackById(midi)->kind = kTrackMidi;
    r.rig.frames(2);
    auto lines = r.lines();
    const qdtest::DrawnLine* shown = qdtest::findLine(lines, "Dazar");  // empty instrument
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->top - r.origin.y, r.view().laneTop(1));  // on the MIDI header, not the audio one
    ImGuiWindow* host = ImGui::FindWindowByName("Host");
    ASSERT_TRUE(r.rig.press("Host", "##trkinst", host->GetID(midi)));
    std::string list = qdtest::openPopupWindow(0);
    ASSERT_NE(list, "");
    std::vector<std::string> items;
    for (const auto& l : qdtest::drawnLines(list.c_str())) items.push_back(l.text);
    EXPECT_EQ(items, (std::vector<std::string>{"DazarPluck", "ClassSaw", "MellowKeys", "StudioInstruments"}));
    ASSERT_TRUE(r.rig.press(list.c_str(), "Mellow Keys"));
    EXPECT_EQ(r.app.project.trackById(midi)->instrument, "Mellow");
    r.rig.frames(1);
    EXPECT_NE(qdtest::findLine(r.lines(), "Mellow"), nullptr);
}

}  // namespace

TEST(TrackHeaders, PanControlOnAudioAndMidiHeadersDragsInOneStep) {
    HeaderRig r;
    const int audio = r.app.project.addTrack("Bed");
    const int midi = r.app.project.addTrack("Keys");
    r.app.project.trackById(midi)->kind = kTrackMidi;
    r.rig.frames(2);
    const int ids[] = {audio, midi};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        r.app.history.clear();
        // The control's readout, "C" while centred, sits at the header's bottom left.
        const ImVec2 at(r.origin.x + 6 + 24, r.origin.y + r.view().laneTop(i) + 25 + 8);
        const qdtest::DrawnLine* c = nullptr;
        for (const qdtest::DrawnLine& l : r.lines())
            if (l.text == "C" && std::fabs((l.top + l.bottom) * 0.5f - at.y) < 6 && std::fabs(l.left - at.x) < 8) c = &l;
        ASSERT_NE(c, nullptr);
        r.rig.drag(at, ImVec2(at.x - 12, at.y), 3);  // a quarter of the width to the left: half way left
        ASSERT_EQ(r.app.history.entries.size(), 1u);
        EXPECT_EQ(r.app.history.entries.back().label, "Track pan");
        EXPECT_NEAR(r.app.project.trackById(ids[i])->pan, -0.5f, 0.011f);
        r.rig.frames(1);
        bool shown = false;
        for (const qdtest::DrawnLine& l : r.lines())
            if (l.text == "L50" && std::fabs((l.top + l.bottom) * 0.5f - at.y) < 6) shown = true;
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(r.app.project.trackById(midi)->instrument, "") << "the instrument picker beside it was not touched";
}
