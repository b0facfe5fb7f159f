// Exports at 48 and 96 kHz: the mix is converted whole-band, so a tone near the top
// of the engine's band reaches the file without aliases or images.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "export/mixdown_file.h"
#include "support/files.h"
#include "support/spectrum.h"
#include "support/wav.h"

namespace qd {
namespace {

std::vector<float> readFloats(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> x(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    // The left channel; a centred mono source is the same in the right.
    std::vector<float> left(size_t(info.frames));
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = x[i * size_t(info.channels)];
        if (info.channels == 2) EXPECT_EQ(x[2 * i + 1], left[i]);
    }
    EXPECT_EQ(info.channels, 2);
    return left;
}

}  // namespace

TEST(ExportResample, ToneAt15kHzExportedAt48And96kHzHasNoProducts) {
    qdtest::TempDir dir;
    Project project;
    const int track = project.addTrack("T");
    Sample s;
    s.name = "tone";
    s.rate = 44100;
    s.data = qdtest::sineFrames(15000, 44100, 44100 * 2, 1, 0.5f);
    Clip c;
    c.trackId = track;
    c.sampleId = project.addSample(std::move(s));
    c.length = 2, c.srcEnd = 2;
    project.addClip(c);
    AudioEngine engine;
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        MixdownOptions o;
        o.format = 0;
        o.bitDepth = 2;  // 32-bit float: nothing but the conversion between mix and file
        o.sampleRate = rate;
        const std::string path = dir.file("mix" + std::to_string(rate) + ".wav");
        char msg[256] = {};
        ASSERT_TRUE(renderMixdown(engine, project, path.c_str(), o, nullptr, nullptr, msg, sizeof msg)) << msg;
        int got = 0;
        const std::vector<float> x = readFloats(path, got);
        ASSERT_EQ(got, rate);
        const size_t n = size_t(rate / 5);  // 5 Hz bins
        ASSERT_GT(x.size(), size_t(rate) / 2 + n);
        const std::vector<double> mag = qdtest::windowedSpectrum(x.data() + rate / 2, n);
        EXPECT_GT(mag[3000], 0.1);  // the tone is there
        int where = 0;
        EXPECT_LT(qdtest::worstProductDb(mag, 3000, &where), -90.0) << "worst product at " << where * 5 << " Hz";
    }
}

}  // namespace qd
