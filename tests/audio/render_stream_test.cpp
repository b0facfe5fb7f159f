// The block-by-block renderer: the mix does not depend on the block size or the
// thread count, and a file written while rendering holds the same bytes as the
// whole mix handed to the writer in one piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/engine.h"
#include "export/mixdown_file.h"
#include "export/cover_fixture.h"
#include "export/encoders.h"
#include "support/busy_project.h"
#include "support/files.h"
#include "support/wav.h"

namespace qd {
namespace {

struct RenderStream : ::testing::Test {
    qdtest::TempDir dir;
    AudioEngine engine;
    Project project = qdtest::busyProject();
    MixdownOptions options;
    char msg[512] = {};

    // The left channel, then the right.
    std::vector<float> renderWith(int threads, size_t blockFrames) {
        MixBuffer mix;
        RenderControl control;
        control.threads = threads;
        control.blockFrames = blockFrames;
        EXPECT_TRUE(engine.renderMix(project, options, mix, control, msg, sizeof msg)) << msg;
        mix.samples.insert(mix.samples.end(), mix.right.begin(), mix.right.end());
        return mix.samples;
    }
};

TEST_F(RenderStream, SameMixForEveryBlockSizeAndThreadCount) {
    // One block over the whole range on one thread is the plain render.
    const std::vector<float> whole = renderWith(1, 1u << 30);
    ASSERT_GT(whole.size(), 44100u * 5);
    const struct {
        int threads;
        size_t block;
    } cases[] = {{1, 4096}, {2, 4096}, {3, 1000}, {8, 777}, {2, 1}};
    for (const auto& c : cases) {
        const std::vector<float> got = renderWith(c.threads, c.block);
        ASSERT_EQ(got.size(), whole.size()) << c.threads << " threads, block " << c.block;
        EXPECT_EQ(0, std::memcmp(got.data(), whole.data(), whole.size() * sizeof(float)))
            << c.threads << " threads, block " << c.block;
    }
}

TEST_F(RenderStream, StreamedFileEqualsTheWholeMixEncoded) {
    const std::string cover = dir.file("cover.png");
    ASSERT_TRUE(qdtest::writeCover(cover, 40, 30));
    options.startSec = 0.5;  // a range that cuts clips and notes
    options.title = "Stream";
    project.tracks[0].pan = -0.6f;  // the two channels differ
    const std::vector<float> whole = renderWith(1, 1u << 30);
    const size_t n = whole.size() / 2;
    const char* names[] = {"m.wav", "m.flac", "m.ogg", "m.mp3", "m.mp4", "mono.wav", "mono.mp3"};
    for (int f = 0; f < 7; ++f) {
        options.format = f % 5;
        options.channels = f < 5 ? 2 : 1;
        options.bitDepth = f == 0 ? 1 : 0;
        options.dither = true;
        options.coverPath = f == 0 ? "" : cover;
        const std::string a = dir.file(std::string("one-") + names[f]);
        const std::string b = dir.file(std::string("streamed-") + names[f]);
        std::unique_ptr<MixWriter> w = openMixWriter(a.c_str(), n, 44100, options, msg, sizeof msg);
        ASSERT_TRUE(w) << msg;
        ASSERT_TRUE(mixWriterWrite(*w, whole.data(), whole.data() + n, n, msg, sizeof msg)) << msg;
        ASSERT_TRUE(mixWriterFinish(*w, msg, sizeof msg)) << msg;
        ASSERT_TRUE(renderMixdown(engine, project, b.c_str(), options, nullptr, nullptr, msg, sizeof msg, nullptr, 2))
            << msg;
        const std::vector<uint8_t> x = qdtest::readBytes(a), y = qdtest::readBytes(b);
        EXPECT_GT(x.size(), 1000u) << names[f];
        EXPECT_TRUE(x == y) << names[f];
    }
}

// A sink that asks to cancel once it has seen one block.
struct CancelAfterFirst : MixSink {
    std::atomic<bool>* cancel;
    size_t blocks = 0;
    bool begin(size_t, int) override { return true; }
    bool write(const float*, const float*, size_t) override {
        ++blocks;
        cancel->store(true);
        return true;
    }
};

TEST_F(RenderStream, CancelBetweenBlocksStopsAndLeavesNoFile) {
    std::atomic<bool> cancel{false};
    CancelAfterFirst sink;
    sink.cancel = &cancel;
    RenderControl control;
    control.cancel = &cancel;
    control.blockFrames = 4096;
    EXPECT_FALSE(engine.renderMix(project, options, sink, control, msg, sizeof msg));
    EXPECT_STREQ(msg, "Cancelled");
    EXPECT_EQ(sink.blocks, 1u);

    // The same through the file writer: the partial file is removed.
    cancel.store(true);
    const std::string path = dir.file("cancel.wav");
    EXPECT_FALSE(renderMixdown(engine, project, path.c_str(), options, nullptr, &cancel, msg, sizeof msg));
    EXPECT_STREQ(msg, "Cancelled");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(MixWriter, WavHeaderFollowsTheFramesActuallyWritten) {
    qdtest::TempDir dir;
    MixdownOptions o;
    o.title = "Odd";  // a LIST chunk moves the data chunk
    o.channels = 1;
    char err[256];
    const std::string path = dir.file("short.wav");
    std::unique_ptr<MixWriter> w = openMixWriter(path.c_str(), 1000, 44100, o, err, sizeof err);
    ASSERT_TRUE(w) << err;
    const std::vector<float> half(500, 0.25f);
    ASSERT_TRUE(mixWriterWrite(*w, half.data(), nullptr, half.size(), err, sizeof err));
    ASSERT_TRUE(mixWriterFinish(*w, err, sizeof err)) << err;
    const std::vector<uint8_t> b = qdtest::readBytes(path);
    auto le32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    ASSERT_EQ(b.size(), 8 + le32(4));
    EXPECT_EQ(le32(b.size() - 1000 - 4), 1000u);  // data size: 500 frames of 2 bytes
}

}  // namespace
}  // namespace qd
