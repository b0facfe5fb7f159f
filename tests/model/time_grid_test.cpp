#include <gtest/gtest.h>

#include <string>

#include "model/project.h"
#include "model/time_grid.h"

using namespace qd;

TEST(TimeGrid, AutoUnitPicksFirstDivisionOfTwentyPixels) {
    TimeGrid g;
    struct Case {
        float pxPerSec;
        int unit;
    };
    // 200 px/s: a 16th is 25 px, a 32nd 12.5 px. 5 px/s: even a bar is 10 px -> finest.
    const Case cases[] = {{200, 4}, {40000, 5}, {5, 5}, {10, 0}, {20, 1}, {40, 2}, {80, 3}};
    for (const Case& c : cases) EXPECT_EQ(g.autoUnit(c.pxPerSec), c.unit) << c.pxPerSec;
}

TEST(TimeGrid, Snap) {
    TimeGrid g;
    struct Case {
        int unit;
        float t, px, expect;
    };
    const Case cases[] = {
        {-1, 1.01f, 200, 1.0f},   {-1, -0.01f, 200, 0.0f},  {-1, 0.031f, 40000, 0.0f}, {-1, 0.032f, 40000, 0.0625f},
        {0, 2.9f, 1, 2.0f},       {0, 3.0f, 1, 4.0f},       // halves away from zero
        {2, -0.75f, 1, -1.0f},    {9, 1.01f, 200, 1.0f},    // above 5 is automatic
        {3, 0.3f, 1, 0.25f},
    };
    for (const Case& c : cases) {
        g.unit = c.unit;
        EXPECT_NEAR(g.snap(c.t, c.px), c.expect, 1e-6) << c.unit << " " << c.t;
    }
}

TEST(TimeGrid, SixEightBarIsSixBeats) {
    TimeGrid g;
    g.beatsPerBar = 6;
    g.unit = 0;
    EXPECT_NEAR(g.snap(2.6f, 1), 3.0f, 1e-6);
}

TEST(TimeGrid, Formatting) {
    TimeGrid g;
    char buf[32];
    struct Case {
        float t;
        const char* pos;
        const char* clock;
    };
    const Case cases[] = {
        {2.0f, "2.1.000", "00:02.000"},  {75.25f, "38.3.240", "01:15.250"}, {-1.0f, "1.1.000", "00:00.000"},
        {0.25f, "1.1.240", "00:00.250"},
    };
    for (const Case& c : cases) {
        g.formatTime(c.t, buf, sizeof buf);
        EXPECT_STREQ(buf, c.pos) << c.t;
        g.formatClock(c.t, buf, sizeof buf);
        EXPECT_STREQ(buf, c.clock) << c.t;
    }
}

TEST(TimeGrid, FormatDuration) {
    char buf[16];
    struct Case {
        float s;
        const char* text;
    };
    const Case cases[] = {{0.004f, "0:00"}, {59.6f, "1:00"}, {125.0f, "2:05"}, {0.4f, "0:00"}, {0.6f, "0:01"}};
    for (const Case& c : cases) {
        formatDuration(buf, sizeof buf, c.s);
        EXPECT_STREQ(buf, c.text) << c.s;
    }
}

// The grid follows the project's time signature: its bar is the project's bar
// (barSeconds) and its beat the signature's unit.
TEST(TimeGrid, FollowsTheTimeSignature) {
    struct Case {
        float bpm;
        int num, den;
        float bar, beat;
        const char* at3s;
    } cases[] = {{120, 4, 4, 2.0f, 0.5f, "2.3.000"}, {120, 3, 4, 1.5f, 0.5f, "3.1.000"},
                 {120, 6, 8, 1.5f, 0.25f, "3.1.000"}, {90, 7, 8, 7 / 3.0f, 1 / 3.0f, "2.3.000"},
                 {120, 2, 2, 2.0f, 1.0f, "2.2.000"}};
    for (const Case& c : cases) {
        TimeGrid g;
        g.follow(c.bpm, c.num, c.den);
        EXPECT_NEAR(g.unitLength(0), barSeconds(c.bpm, c.num, c.den), 1e-5) << c.num << "/" << c.den;
        EXPECT_NEAR(g.unitLength(0), c.bar, 1e-5) << c.num << "/" << c.den;
        EXPECT_NEAR(g.unitLength(2), c.beat, 1e-5) << c.num << "/" << c.den;
        char buf[32];
        g.formatTime(3.0f, buf, sizeof buf);
        EXPECT_STREQ(buf, c.at3s) << c.num << "/" << c.den;
    }
}
