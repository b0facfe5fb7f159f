// renderToFile: the file appears whole under its own name or not at all.
#include <gtest/gtest.h>

#include <atomic>

#include "doc/render_file.h"
#include "support/files.h"

using namespace qd;
using qdtest::TempDir;

namespace {

// One track with one clip of a 0.2 s tone held in memory.
void tone(Document& doc) {
    const int track = doc.project.addTrack("A");
    Sample s;
    s.name = "tone";
    s.rate = 44100;
    for (int i = 0; i < 8820; ++i) s.data.push_back(i % 100 < 50 ? 0.25f : -0.25f);
    const int sid = doc.project.addSample(std::move(s));
    Clip c;
    c.trackId = track;
    c.sampleId = sid;
    c.length = 0.2f;
    c.srcEnd = 0.2f;
    doc.project.addClip(c);
}

TEST(RenderFile, WritesTheOutputAndNothingElse) {
    TempDir dir;
    Document doc;
    tone(doc);
    std::atomic<float> progress{0};
    RenderResult r = renderToFile(doc, dir.file("mix.wav"), MixdownOptions{}, &progress);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.cancelled);
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"mix.wav"});
    const std::vector<uint8_t> wav = qdtest::readBytes(dir.file("mix.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
}

TEST(RenderFile, StoppedOrFailedRendersLeaveTheOutputAsItWas) {
    struct Case {
        const char* name;
        bool emptyProject, cancel, stop;
        std::string message;
        bool cancelled;
    } cases[] = {
        {"cancel raised", false, true, false, "Cancelled", true},
        {"stop asked at the end", false, false, true, "Cancelled", true},
        {"nothing to render", true, false, false, "Nothing to render (no clips or notes)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(qdtest::writeText(dir.file("mix.wav"), "an earlier mix\n"));
        Document doc;
        if (!c.emptyProject) tone(doc);
        std::atomic<bool> cancel{c.cancel};
        RenderResult r = renderToFile(doc, dir.file("mix.wav"), MixdownOptions{}, nullptr, &cancel,
                                      [&] { return c.stop; });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(qdtest::readText(dir.file("mix.wav")), "an earlier mix\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"mix.wav"});  // no private file left behind
    }
}

TEST(RenderFile, AnUnwritableFolderIsNamedInTheMessage) {
    TempDir dir;
    Document doc;
    tone(doc);
    const std::string out = dir.file("missing/mix.wav");
    RenderResult r = renderToFile(doc, out, MixdownOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Could not write file: " + out);
}

}  // namespace
