// Text shortened to a width: whole when it fits, else cut at a character and ended with "...".
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>

#include "support/ui_harness.h"
#include "ui/common/widgets.h"

using namespace qd;

TEST(FitText, WholeOrShortenedToFitWithoutSplittingACharacter) {
    qdtest::UiHarness ui;
    ui.useProgramLook();
    ui.frame([] {
        auto w = [](const std::string& t) { return ImGui::GetFont()->CalcTextSizeA(16, FLT_MAX, 0, t.c_str()).x; };
        const float cell = w("a");
        struct Case {
            const char* text;
            float width;
            const char* expected;
        };
        const Case cases[] = {
            {"kick.001", 8 * cell, "kick.001"},           // fits exactly
            {"long_take.001", 8 * cell, "long_..."},      // five letters and the dots
            {"long_take.001", 8.5f * cell, "long_..."},   // a part of a cell is not a letter
            {"\xC3\xA9t\xC3\xA9_bass", 5 * cell, "\xC3\xA9t..."},  // two-byte letters stay whole
            {"abc", 2 * cell, "..."},                     // not even one letter with the dots
        };
        for (const Case& c : cases) {
            const std::string got = fitText(c.text, 16, c.width);
            EXPECT_EQ(got, c.expected) << c.text << " in " << c.width / cell << " cells";
            if (got != "...") {
                EXPECT_LE(w(got), c.width) << c.text;
            }
        }
    });
}
