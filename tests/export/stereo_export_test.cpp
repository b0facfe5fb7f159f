// Stereo from import to export: a file with a tone on the left only and silence on
// the right, imported, placed and exported to every format, keeps its right
// channel silent (below -90 dB; -40 dB for the lossy formats); a mono source is
// placed by the pan (the balance law: unity in both channels at the centre); a
// stereo track's effects run on each channel, and bypassed they change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/sample_loader.h"
#include "export/cover_fixture.h"
#include "export/mixdown_file.h"
#include "support/files.h"
#include "support/wav.h"

namespace qd {
namespace {

double rmsOf(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

double db(double v) { return v > 0 ? 20.0 * std::log10(v) : -400.0; }

// Left and right of an exported file. MP4 (PCM in a QuickTime movie) is read
// through ffmpeg, the others through the import.
bool readBack(const std::string& path, int format, std::vector<float>& l, std::vector<float>& r) {
    if (format == 4) {
        const std::string raw = path + ".raw";
        const std::string cmd = "ffmpeg -v error -y -i '" + path + "' -f f32le -acodec pcm_f32le '" + raw + "'";
        if (std::system(cmd.c_str()) != 0) return false;
        const std::vector<uint8_t> b = qdtest::readBytes(raw);
        const size_t n = b.size() / 8;
        l.resize(n), r.resize(n);
        const float* f = reinterpret_cast<const float*>(b.data());
        for (size_t i = 0; i < n; ++i) l[i] = f[2 * i], r[i] = f[2 * i + 1];
        return n > 0;
    }
    Sample s;
    char err[256];
    if (!loadAudioFile(path.c_str(), s, err, sizeof err) || !s.stereo()) return false;
    l = s.data, r = s.right;
    return true;
}

struct StereoExport : ::testing::Test {
    qdtest::TempDir dir;
    AudioEngine engine;
    Project project;
    int track = 0;

    // Two seconds of 1 kHz at half scale: left only, or (mono) one channel.
    void placeTone(bool leftOnly) {
        const std::vector<float> mono = qdtest::sineFrames(1000, 44100, 88200, 1, 0.5f);
        std::vector<float> frames;
        for (float v : mono) {
            frames.push_back(v);
            if (leftOnly) frames.push_back(0.0f);
        }
        const std::string path = dir.file(leftOnly ? "left.wav" : "mono.wav");
        ASSERT_TRUE(qdtest::writeWav(path, qdtest::WavSpec{44100, uint16_t(leftOnly ? 2 : 1), 16}, frames));
        Sample s;
        char err[256];
        ASSERT_TRUE(loadAudioFile(path.c_str(), s, err, sizeof err)) << err;
        ASSERT_EQ(s.stereo(), leftOnly);
        track = project.addTrack("T");
        Clip c;
        c.trackId = track;
        c.sampleId = project.addSample(std::move(s));
        c.length = 2, c.srcEnd = 2;
        project.addClip(c);
    }
    MixBuffer render() {
        MixBuffer mix;
        MixdownOptions o;
        RenderControl control;
        char msg[256] = {};
        EXPECT_TRUE(engine.renderMix(project, o, mix, control, msg, sizeof msg)) << msg;
        return mix;
    }
};

TEST_F(StereoExport, LeftOnlyToneStaysLeftInEveryFormat) {
    placeTone(true);
    const std::string cover = dir.file("cover.png");
    ASSERT_TRUE(qdtest::writeCover(cover, 16, 16));
    const struct {
        int format;
        const char* name;
        double rightBelowDb;
    } cases[] = {{0, "x.wav", -90}, {1, "x.flac", -90}, {2, "x.ogg", -40}, {3, "x.mp3", -40}, {4, "x.mp4", -90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixdownOptions o;
        o.format = c.format;
        if (c.format == 4) o.coverPath = cover;  // the movie's picture
        const std::string path = dir.file(c.name);
        char msg[256] = {};
        ASSERT_TRUE(renderMixdown(engine, project, path.c_str(), o, nullptr, nullptr, msg, sizeof msg)) << msg;
        std::vector<float> l, r;
        ASSERT_TRUE(readBack(path, c.format, l, r));
        ASSERT_GT(l.size(), 80000u);
        const double left = db(rmsOf(l, 10000, 70000)), right = db(rmsOf(r, 10000, 70000));
        EXPECT_NEAR(left, db(0.5 / std::sqrt(2.0)), 0.5);  // the tone at its level
        EXPECT_LT(right - left, c.rightBelowDb) << "right " << right << " dB";
    }
}

TEST_F(StereoExport, MonoExportIsTheMeanOfBothChannels) {
    placeTone(true);
    MixdownOptions o;
    o.channels = 1;
    o.bitDepth = 2;
    const std::string path = dir.file("mono.wav");
    char msg[256] = {};
    ASSERT_TRUE(renderMixdown(engine, project, path.c_str(), o, nullptr, nullptr, msg, sizeof msg)) << msg;
    Sample s;
    char err[256];
    ASSERT_TRUE(loadAudioFile(path.c_str(), s, err, sizeof err)) << err;
    EXPECT_FALSE(s.stereo());
    const MixBuffer mix = render();
    ASSERT_EQ(s.data.size(), mix.samples.size());
    for (size_t i = 0; i < s.data.size(); i += 97) EXPECT_EQ(s.data[i], 0.5f * (mix.samples[i] + mix.right[i]));
}

TEST_F(StereoExport, PanPlacesAMonoSourceAndBalancesAStereoOne) {
    // pan, then the level of each channel relative to the source's own (0 dB: unity, -inf: silent).
    const struct {
        bool leftOnly;
        float pan;
        double left, right;
    } cases[] = {{false, 0.0f, 0, 0},       {false, 1.0f, -400, 0},    {false, -1.0f, 0, -400},
                 {false, 0.5f, db(0.5), 0}, {true, 0.0f, 0, -400},     {true, -1.0f, 0, -400},
                 {true, 1.0f, -400, -400},  {true, 0.5f, db(0.5), -400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.leftOnly) + " pan " + std::to_string(c.pan));
        project = Project{};
        placeTone(c.leftOnly);
        project.trackById(track)->pan = c.pan;
        const MixBuffer mix = render();
        const double tone = db(rmsOf(project.samples[0].data, 10000, 70000));
        const double l = db(rmsOf(mix.samples, 10000, 70000)) - tone;
        const double r = db(rmsOf(mix.right, 10000, 70000)) - tone;
        if (c.left < -300) EXPECT_LT(l, -300);
        else EXPECT_NEAR(l, c.left, 1e-4);
        if (c.right < -300) EXPECT_LT(r, -300);
        else EXPECT_NEAR(r, c.right, 1e-4);
        // At the centre a mono source comes out as it is, in both channels.
        if (!c.leftOnly && c.pan == 0.0f) {
            for (size_t i = 0; i < 88200; i += 101) {
                EXPECT_EQ(mix.samples[i], project.samples[0].data[i]);
                EXPECT_EQ(mix.right[i], project.samples[0].data[i]);
            }
        }
    }
}

TEST_F(StereoExport, ChainsRunPerChannelAndBypassedChainsAreBitExact) {
    placeTone(true);
    const MixBuffer dry = render();
    Track& t = *project.trackById(track);
    t.fx.chain = {kFxReverb, kFxDelay, kFxChorus, kFxDistortion, kFxLofi, kFxBass, kFxSpeaker};
    t.fx.bypass = true;
    const MixBuffer bypassed = render();
    EXPECT_TRUE(bypassed.samples == dry.samples);
    EXPECT_TRUE(bypassed.right == dry.right);
    // Running, each effect keeps to its channel: the silent right stays silent.
    t.fx.bypass = false;
    const MixBuffer wet = render();
    EXPECT_FALSE(wet.samples == dry.samples);
    EXPECT_GT(rmsOf(wet.samples, 0, wet.samples.size()), 0.05);
    EXPECT_EQ(rmsOf(wet.right, 0, wet.right.size()), 0.0);
}

}  // namespace
}  // namespace qd
