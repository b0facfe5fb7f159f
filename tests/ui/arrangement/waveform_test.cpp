// The clip waveform: a stereo sample shows each channel in its own half.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <vector>

#include "model/project.h"
#include "support/frame_rig.h"
#include "ui/arrangement/canvas.h"

using namespace qd;

namespace {

constexpr ImU32 kInk = IM_COL32(1, 2, 3, 255);

std::vector<float> tone(size_t n, float amp) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = amp * float(std::sin(double(i) * 0.05));
    return v;
}

// The vertical extent of what drawWaveform inked into a 32 px box at y 100..132,
// relative to the box's top; {-1, -1} when nothing was drawn.
std::pair<float, float> inkedRows(const Sample& s) {
    qdtest::FrameRig rig([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Wave", nullptr, ImGuiWindowFlags_NoDecoration);
        drawWaveform(ImGui::GetWindowDrawList(), s, 0.0f, s.durationSec(), ImVec2(50, 100), ImVec2(250, 132), kInk,
                     false);
        ImGui::End();
    });
    rig.frames(1);
    float lo = 1e9f, hi = -1e9f;
    for (const ImDrawVert& v : ImGui::FindWindowByName("Wave")->DrawList->VtxBuffer)
        if (v.col == kInk) lo = std::min(lo, v.pos.y - 100), hi = std::max(hi, v.pos.y - 100);
    return lo > hi ? std::make_pair(-1.0f, -1.0f) : std::make_pair(lo, hi);
}

}  // namespace

TEST(Waveform, StereoChannelsDrawInTheirOwnHalves) {
    struct Case {
        const char* name;
        float left, right;  // amplitudes; right < 0: a mono sample
        float top, bottom;  // the inked rows must lie within these
        bool crossesMiddle;
    } cases[] = {
        {"mono", 0.9f, -1, 0, 32, true},
        {"left only", 0.9f, 0, 0, 16, false},
        {"right only", 0, 0.9f, 16, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        s.rate = 8000;
        s.data = tone(16000, c.left);
        if (c.right >= 0) s.right = tone(16000, c.right);
        Sample::buildMips(s);
        const auto [lo, hi] = inkedRows(s);
        ASSERT_GE(lo, 0.0f) << "something was drawn";
        EXPECT_GE(lo, c.top);
        EXPECT_LE(hi, c.bottom);
        EXPECT_EQ(lo < 15 && hi > 17, c.crossesMiddle);
        EXPECT_GT(hi - lo, 10.0f) << "a loud channel fills most of its space";
    }
}
