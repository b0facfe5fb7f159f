// The project text: exact writer output, tokenizer, reader repairs and round trips.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model/project_file.h"

using namespace qd;

namespace {

Project readText(const std::string& text, ProjectReadOptions opt = {}) {
    Project p;
    readProjectText(text, opt, p);
    return p;
}

}  // namespace

TEST(ProjectText, ExampleProjectIsByteExact) {
    Project p;
    p.addTrack("Sampler");
    EXPECT_EQ(buildProjectText(p, {}),
              "VANDREL_PROJECT 3\n"
              "bpm 120.000\n"
              "timesig 4 4\n"
              "nextid 2\n"
              "track 1 \"Sampler\" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 "
              "2.6000 0.7000 0.6000 1.2000 0.0040 0.4000\n");
}

TEST(ProjectText, AppfAppendsLongText) {
    std::string s = "x";
    std::string big(5000, 'a');
    appf(s, "%s|%d", big.c_str(), 7);
    EXPECT_EQ(s, "x" + big + "|7");
}

TEST(ProjectText, EscapeAndTokenizerRoundTrip) {
    const std::string name = "a \"quoted\" back\\slash\nnew line";
    std::string line = "  \"" + esc(name) + "\"\tplain \"\" \"unterminated\\\"";
    const char* cur = line.c_str();
    std::string tok = "keep";
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, name);
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "plain");
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "");
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "unterminated\"");
    tok = "keep";
    EXPECT_FALSE(nextToken(cur, tok));
    EXPECT_EQ(tok, "keep");
}

TEST(ProjectText, ReaderRepairsTempoAndMeter) {
    Project p = readText("VANDREL_PROJECT 3\nbpm 500\ntimesig 0 0\n");
    EXPECT_EQ(p.bpm, 120.0f);
    EXPECT_EQ(p.tsNum, 4);
    EXPECT_EQ(p.tsDen, 4);
    ASSERT_EQ(p.tracks.size(), 4u);  // no tracks in the file: the four default ones
    EXPECT_EQ(p.tracks[0].name, "Drum Rack");
}
