#include <gtest/gtest.h>

#include "ui/fx/fx_chain.h"

using namespace qd;

TEST(FxChainOrder, ButtonsAndDrops) {
    enum Op { Up, Down, To };
    struct Case {
        Op op;
        int a, b;
        bool changed;
        std::vector<int> result;
    };
    const std::vector<int> start = {4, 6, 0};
    const Case cases[] = {
        {Up, 1, 0, true, {6, 4, 0}},   {Up, 0, 0, false, {4, 6, 0}},   {Down, 1, 0, true, {4, 0, 6}},
        {Down, 2, 0, false, {4, 6, 0}}, {Up, 7, 0, false, {4, 6, 0}},  {To, 0, 1, true, {6, 4, 0}},
        {To, 0, 2, true, {6, 0, 4}},   {To, 2, 0, true, {0, 4, 6}},    {To, 1, 1, false, {4, 6, 0}},
        {To, 0, 3, false, {4, 6, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> chain = start;
        bool changed = c.op == Up ? fxMoveUp(chain, c.a) : c.op == Down ? fxMoveDown(chain, c.a) : fxMoveTo(chain, c.a, c.b);
        EXPECT_EQ(changed, c.changed) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(chain, c.result) << c.op << " " << c.a << " " << c.b;
    }
}
