// Recording from the input: what the capture callback takes reaches the take's
// WAV file whole and in order; the file reads at every moment while it is
// written (a crash keeps it); a full disk stops the take and keeps what was
// written; the input's level follows its last block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/output_stamp.h"
#include "audio/take_writer.h"
#include "support/temp_home.h"

namespace qd {
namespace {

std::vector<float> readWav(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> v(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    channels = info.channels;
    return v;
}

// Blocks of a numbered signal, as a capture callback would hand them over.
void feed(AudioInput& in, long& next, int blocks, int frames) {
    std::vector<float> b(size_t(frames) * size_t(in.channels));
    for (int k = 0; k < blocks; ++k) {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < in.channels; ++c)
                b[size_t(i * in.channels + c)] = float((next + i) % 1000) / 1000.0f * (c == 0 ? 1.0f : -1.0f);
        in.take(b.data(), frames, 0.0);
        next += frames;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

TEST(TakeWriter, WritesEverythingTakenInOrderAndReadsWhileWriting) {
    qdtest::TempHome home;
    for (int channels : {1, 2}) {
        AudioInput in;
        in.channels = channels;
        in.ring.reset(44100 * 2);
        long next = 0;
        feed(in, next, 4, 256);  // before the take: only the level
        EXPECT_NEAR(in.level[0].load(), 0.999f, 0.002f);
        TakeWriter w;
        std::string msg;
        const std::string path = home.path + "/take" + std::to_string(channels) + ".wav";
        ASSERT_TRUE(w.start(in, path, msg)) << msg;
        const long first = next;
        feed(in, next, 200, 256);
        // Mid-take, as a crash would leave it: the file reads, as long as what was written.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int ch = 0;
        const std::vector<float> partial = readWav(path, ch);
        ASSERT_GT(partial.size(), 0u) << "readable mid-take";
        for (size_t i = 0; i < partial.size() / size_t(channels); ++i)
            ASSERT_EQ(partial[i * size_t(channels)], float((first + long(i)) % 1000) / 1000.0f) << "frame " << i;
        feed(in, next, 100, 256);
        in.stopTaking();
        ASSERT_TRUE(w.finish());
        const std::vector<float> all = readWav(path, ch);
        ASSERT_EQ(ch, channels);
        ASSERT_EQ(all.size(), size_t(300 * 256 * channels));
        EXPECT_EQ(in.taken.load(), 300u * 256u);
        for (size_t i = 0; i < all.size() / size_t(channels); ++i) {
            const float want = float((first + long(i)) % 1000) / 1000.0f;
            ASSERT_EQ(all[i * size_t(channels)], want) << "frame " << i;
            if (channels == 2) ASSERT_EQ(all[i * 2 + 1], -want);
        }
    }
}

TEST(TakeWriter, AFullDiskStopsTheTakeAndKeepsWhatWasWritten) {
    qdtest::TempHome home;
    AudioInput in;
    in.ring.reset(44100 * 8);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;  // room for about 16000 frames of float
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TakeWriter w;
    std::string msg;
    const std::string path = home.path + "/full.wav";
    ASSERT_TRUE(w.start(in, path, msg)) << msg;
    long next = 0;
    feed(in, next, 200, 256);
    for (int i = 0; i < 200 && !w.failed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(w.failed.load());
    EXPECT_FALSE(in.taking.load()) << "the take stops";
    EXPECT_FALSE(w.finish());
    EXPECT_FALSE(w.error.empty());
    setrlimit(RLIMIT_FSIZE, &old);
    int ch = 0;
    const std::vector<float> kept = readWav(path, ch);
    EXPECT_GT(kept.size(), 8000u);
    EXPECT_GE(kept.size(), w.written.load()) << "the header counts what is in the file";
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], float(long(i) % 1000) / 1000.0f) << i;
}

TEST(OutputStamp, TheFrameHeardAtAMomentFollowsTheLastBlock) {
    OutputStamp s;
    long f = 0;
    EXPECT_FALSE(s.heardAt(1.0, 44100, 0, f)) << "no block yet";
    s.stamp(44100 + 256, 256, 10.0, 44100);  // the block [44100, 44356) asked for at 10 s
    struct Case {
        double t;
        long latency, want;
    } const cases[] = {
        {10.0, 0, 44100},                    // the block starts being heard when asked for, without latency
        {10.0, 256, 44100 - 256},            // a buffer of latency: the block before is heard then
        {10.5, 0, 44100 + 22050},            // half a second on
        {9.9, 0, 44100 - 4410},              // a moment before, as long as the song played on
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.heardAt(c.t, 44100, c.latency, f));
        EXPECT_EQ(f, c.want) << c.t << " " << c.latency;
    }
}

TEST(OutputStamp, ACallbackRunningLateDoesNotMoveTheFrameHeard) {
    // Blocks of 441 frames (10 ms), due every 10 ms from 5 s; the song frame
    // runs on with them. Some callbacks run late by up to 4 ms.
    const double lateness[] = {0, 0.004, 0.001, 0, 0.003, 0.0025, 0, 0.004};
    OutputStamp s;
    long f = 0;
    for (int k = 0; k < 8; ++k) {
        s.stamp(441L * (k + 1), 441, 5.0 + 0.01 * k + lateness[k], 44100);
        ASSERT_TRUE(s.heardAt(5.0 + 0.01 * k, 44100, 0, f));
        EXPECT_NEAR(double(f), 441.0 * k, 1.0) << "block " << k << " late by " << lateness[k];
    }
}

TEST(OutputStamp, TheBurstThatFillsADeviceAtItsStartIsForgotten) {
    // A device takes four blocks at once when it starts, then stalls for 60 ms
    // before asking at its pace, a block of 256 frames every 256 / 44100 s.
    OutputStamp s;
    const double n = 256.0 / 44100;
    long end = 0;
    for (int k = 0; k < 4; ++k) s.stamp(end += 256, 256, 1.0, 44100);
    for (int k = 4; k < 200; ++k) s.stamp(end += 256, 256, 1.06 + (k - 4) * n, 44100);
    long f = 0;
    ASSERT_TRUE(s.heardAt(1.06 + 195 * n, 44100, 0, f));
    EXPECT_NEAR(double(f), 199.0 * 256, 1.0) << "the block asked for then starts being heard then";
}

TEST(AudioInput, TheFirstFrameIsReckonedFromTheMostTimelyBlock) {
    // Blocks of 441 frames whose last frame comes in every 10 ms from 2.01 s
    // (so the first came in at 2 s); the callbacks run up to 5 ms late.
    AudioInput in;
    in.rate = 44100;
    in.ring.reset(1 << 16);
    in.startTaking();
    const std::vector<float> block(441, 0.0f);
    const double lateness[] = {0.005, 0.002, 0.004, 0, 0.003};
    for (int k = 0; k < 5; ++k) in.take(block.data(), 441, 2.0 + 0.01 * (k + 1) + lateness[k]);
    EXPECT_NEAR(in.firstFrameAt.load(), 2.0, 1e-6);
}

}  // namespace
}  // namespace qd
