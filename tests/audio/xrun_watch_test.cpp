// Counting the device's underruns from its callback times: a start-up's uneven
// callbacks are not underruns; a late callback afterwards is, once.
#include <gtest/gtest.h>

#include "audio/xrun_watch.h"

namespace qd {
namespace {

TEST(XrunWatch, CountsLateCallbacksOnlyOnceTheDeviceRunsSteadily) {
    constexpr int64_t ms = 1000000, buffer = 6 * ms;
    struct Case {
        const char* name;
        std::vector<int64_t> gaps;  // ns between callbacks, the first from 0
        int late;
    };
    const Case cases[] = {
        {"steady", std::vector<int64_t>(40, buffer), 0},
        {"a start-up that fills its buffers, then a long first wait", {0, 0, 0, 30 * ms, buffer, buffer, buffer, buffer, buffer, buffer}, 0},
        {"late once when steady", {buffer, buffer, buffer, buffer, buffer, buffer, buffer, buffer, buffer, 25 * ms, buffer}, 1},
        {"within a buffer and a half and 2 ms", {buffer, buffer, buffer, buffer, buffer, buffer, buffer, buffer, 11 * ms}, 0},
    };
    for (const Case& c : cases) {
        XrunWatch w;
        int64_t now = 1000 * ms;
        int late = 0;
        for (int64_t g : c.gaps) late += w.late(now += g, buffer) ? 1 : 0;
        EXPECT_EQ(late, c.late) << c.name;
    }
    XrunWatch dummy;  // a driver that keeps no hardware's time
    dummy.realDevice = false;
    int64_t now = 0;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(dummy.late(now += (i % 2 ? 40 : 1) * ms, buffer));
    XrunWatch w;
    for (int i = 0; i < 20; ++i) w.late(int64_t(i) * buffer, buffer);
    w.restart();  // a device opened again warms up again
    EXPECT_FALSE(w.late(int64_t(100) * buffer, buffer));
}

}  // namespace
}  // namespace qd
