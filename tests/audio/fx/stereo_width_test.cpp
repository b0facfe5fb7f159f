// The stereo form of reverb, delay and chorus: at width 1 a mono impulse comes
// out different on the left and the right; at width 0 both channels carry the
// mono effect's output, which the left channel keeps at every width. Files of
// the mono engine's versions load their effects at width 0; new effects are wide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "doc/document.h"
#include "model/file_io.h"
#include "support/files.h"

namespace qd {
namespace {

MixBuffer renderImpulse(int effect, const char* widthKey, float width, bool setWidth) {
    Project p;
    Sample s;
    s.rate = 44100;
    s.data.assign(4410, 0.0f);
    s.data[10] = 0.8f;
    const int sid = p.addSample(s);
    const int t = p.addTrack("T");
    p.trackById(t)->fx.chain = {effect};
    p.trackById(t)->fx.set("delay.time", 0.05f);
    if (setWidth) p.trackById(t)->fx.set(widthKey, width);
    Clip c;
    c.sampleId = sid, c.trackId = t, c.length = 0.1f, c.srcEnd = 0.1f;
    p.addClip(c);
    AudioEngine engine;
    MixBuffer mix;
    MixdownOptions o;
    o.endSec = 1.0;
    char msg[256] = {};
    EXPECT_TRUE(engine.renderMix(p, o, mix, RenderControl{}, msg, sizeof msg)) << msg;
    return mix;
}

double rmsDiff(const std::vector<float>& a, const std::vector<float>& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(s / double(a.size()));
}

TEST(StereoWidth, WideEffectsDecorrelateAndNarrowOnesAreTheMonoEffect) {
    const struct {
        int effect;
        const char* key;
    } cases[] = {{kFxReverb, "reverb.width"}, {kFxDelay, "delay.width"}, {kFxChorus, "chorus.width"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const MixBuffer narrow = renderImpulse(c.effect, c.key, 0.0f, true);
        const MixBuffer wide = renderImpulse(c.effect, c.key, 1.0f, true);
        const MixBuffer fresh = renderImpulse(c.effect, c.key, 0.0f, false);  // a new effect: the default
        ASSERT_EQ(narrow.samples.size(), 44100u);
        EXPECT_TRUE(narrow.right == narrow.samples);  // width 0: the mono effect in both channels
        EXPECT_TRUE(wide.samples == narrow.samples);  // the left is the mono effect at every width
        EXPECT_GT(rmsDiff(wide.samples, wide.right), 1e-4);
        EXPECT_TRUE(fresh.samples == wide.samples && fresh.right == wide.right);
    }
}

TEST(StereoWidth, OlderFilesLoadTheirEffectsNarrow) {
    qdtest::TempDir dir;
    const struct {
        int version;
        const char* stored;  // the chain's reverb.width after loading; null: none stored (the default, 1)
    } cases[] = {{4, "0"}, {5, "0"}, {6, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string text = "VANDREL_PROJECT " + std::to_string(c.version) +
                                 "\nbpm 120.000\ntrack 1 \"A\" 0 0 1.000 00000000 fx c:0,6 delay.time=0.2\n"
                                 "track 2 \"B\" 0 0 1.000 00000000 fx c:1 chorus.mix=0.5\n";
        const std::string path = dir.file("p" + std::to_string(c.version) + ".qdmp");
        ASSERT_TRUE(writeFileAtomic(path, text.data(), text.size()));
        Project p;
        ASSERT_TRUE(readProjectFile(path, TimeGrid{}, p).ok);
        ASSERT_EQ(p.tracks.size(), 2u);
        const TrackFX& a = p.tracks[0].fx;
        const TrackFX& b = p.tracks[1].fx;
        if (c.stored) {
            ASSERT_TRUE(a.find("reverb.width") && a.find("chorus.width") && b.find("delay.width"));
            EXPECT_EQ(*a.find("reverb.width"), 0.0f);
            EXPECT_EQ(*a.find("chorus.width"), 0.0f);
            EXPECT_EQ(*b.find("delay.width"), 0.0f);
            EXPECT_FALSE(a.find("delay.width"));  // only the effects in the chain
            EXPECT_FALSE(b.find("chorus.width"));
        } else {
            EXPECT_FALSE(a.find("reverb.width") || a.find("chorus.width") || b.find("delay.width"));
        }
    }
}

}  // namespace
}  // namespace qd
