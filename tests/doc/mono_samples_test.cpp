// Projects made when every sample was mixed to mono keep their samples mono, so a
// stereo file they use sounds as it did; samples of newer projects keep their channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doc/document.h"
#include "model/file_io.h"
#include "model/project_file.h"
#include "support/files.h"
#include "support/wav.h"

namespace qd {
namespace {

TEST(MonoSamples, FilesBeforeStereoLoadTheirSamplesMixedToMonoAndSayStillSoWhenSaved) {
    qdtest::TempDir dir;
    // Three channels, 48 kHz: the old mix was the mean of all three, resampled.
    std::vector<float> frames, mean;
    for (int i = 0; i < 9600; ++i) {
        const float a = 0.5f * std::sin(float(i) * 0.05f), b = 0.3f * std::cos(float(i) * 0.011f), c = -0.2f;
        frames.insert(frames.end(), {a, b, c});
        mean.push_back((a + b + c) / 3.0f);
    }
    ASSERT_TRUE(qdtest::writeWav(dir.file("wide.wav"), qdtest::WavSpec{48000, 3, 32, true, true}, frames));
    ASSERT_TRUE(qdtest::writeWav(dir.file("mean.wav"), qdtest::WavSpec{48000, 1, 32, true, false}, mean));
    Project reference;
    const std::string refText = "VANDREL_PROJECT 7\nsample 1 \"mean.wav\" 00000000 0 0\n";
    ASSERT_TRUE(writeFileAtomic(dir.file("ref.qdmp"), refText.data(), refText.size()));
    ASSERT_TRUE(readProjectFile(dir.file("ref.qdmp"), TimeGrid{}, reference).ok);
    ASSERT_EQ(reference.samples.size(), 1u);

    struct Case {
        const char* text;
        bool mono;
    } cases[] = {
        {"VANDREL_PROJECT 5\nsample 1 \"wide.wav\" 00000000 0 0\n", true},
        {"VANDREL_PROJECT 7\nsample 1 \"wide.wav\" 00000000 0 0\n", false},
        {"VANDREL_PROJECT 8\nsample 1 \"wide.wav\" 00000000 0 0 mono\n", true},
        {"VANDREL_PROJECT 8\nsample 1 \"wide.wav\" 00000000 0 0\n", false},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        ASSERT_TRUE(writeFileAtomic(dir.file("p.qdmp"), text.data(), text.size()));
        Project p;
        ASSERT_TRUE(readProjectFile(dir.file("p.qdmp"), TimeGrid{}, p).ok);
        ASSERT_EQ(p.samples.size(), 1u) << text;
        const Sample& s = p.samples[0];
        EXPECT_EQ(s.mono, c.mono) << text;
        EXPECT_EQ(s.stereo(), !c.mono) << text;
        if (c.mono) {
            ASSERT_EQ(s.data.size(), reference.samples[0].data.size());
            float worst = 0;
            for (size_t i = 0; i < s.data.size(); ++i) worst = std::max(worst, std::fabs(s.data[i] - reference.samples[0].data[i]));
            EXPECT_LT(worst, 1e-6f) << text;
        }
        // Saved again (as this version), it reads back the same way.
        const std::string again = buildProjectText(p, relativePathMapper(dir.path));
        EXPECT_EQ(again.find(" mono\n") != std::string::npos, c.mono) << again;
        ASSERT_TRUE(writeFileAtomic(dir.file("q.qdmp"), again.data(), again.size()));
        Project q;
        ASSERT_TRUE(readProjectFile(dir.file("q.qdmp"), TimeGrid{}, q).ok);
        ASSERT_EQ(q.samples.size(), 1u);
        EXPECT_EQ(q.samples[0].mono, c.mono) << again;
        EXPECT_EQ(q.samples[0].stereo(), !c.mono) << again;
    }
}

}  // namespace
}  // namespace qd
