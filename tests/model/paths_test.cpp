// Path helpers: absolute paths from relative ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "model/paths.h"

using namespace qd;

TEST(Paths, AbsolutePathTakesRelativePathsFromTheWorkingFolder) {
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string here = cwd, up = dirOf(here);
    struct Case {
        std::string given, absolute;
    };
    const Case cases[] = {
        {"song.qdmp", here + "/song.qdmp"},
        {"a/b/song.qdmp", here + "/a/b/song.qdmp"},
        {"./song.qdmp", here + "/song.qdmp"},
        {".", here},
        {"../x/song.qdmp", up + "/x/song.qdmp"},
        {"./../x/./y", up + "/x/./y"},  // steps after a name stay: a link may lie before them
        {"..", up},
        {"/abs/./x/../y.wav", "/abs/./x/../y.wav"},  // absolute: as it is
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(absolutePath(c.given), c.absolute) << c.given;
}
