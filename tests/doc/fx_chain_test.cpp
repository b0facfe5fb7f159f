#include <gtest/gtest.h>

#include "audio/fx/registry.h"
#include "doc/fx_chain.h"
#include "model/project.h"

using namespace qd;

TEST(FxChainOrder, ButtonsAndDrops) {
    enum Op { Up, Down, To };
    struct Case {
        Op op;
        int a, b;
        bool changed;
        std::vector<int> result;
    };
    const int D = kFxDistortion, C = kFxChorus, R = kFxReverb;
    const std::vector<int> start = {D, C, R};
    const Case cases[] = {
        {Up, 1, 0, true, {C, D, R}},   {Up, 0, 0, false, {D, C, R}},   {Down, 1, 0, true, {D, R, C}},
        {Down, 2, 0, false, {D, C, R}}, {Up, 7, 0, false, {D, C, R}},  {To, 0, 1, true, {C, D, R}},
        {To, 0, 2, true, {C, R, D}},   {To, 2, 0, true, {R, D, C}},    {To, 1, 1, false, {D, C, R}},
        {To, 0, 3, false, {D, C, R}},
    };
    for (const Case& c : cases) {
        std::vector<int> chain = start;
        bool changed = c.op == Up ? fxMoveUp(chain, c.a) : c.op == Down ? fxMoveDown(chain, c.a) : fxMoveTo(chain, c.a, c.b);
        EXPECT_EQ(changed, c.changed) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(chain, c.result) << c.op << " " << c.a << " " << c.b;
    }
}
