// A project saved by the mono engine (file version 5: audio clips of a 16-bit WAV,
// re-pitched and reversed, a built-in synthesizer track, reverb, delay and chorus)
// renders the mix that engine rendered, in both channels, within -90 dB RMS. The
// folder tests/audio/data/old_project holds the project, its sample and the mix the
// mono engine made of it (raw 32-bit floats, 1.5 s at 44100 Hz).
// VANDREL_WRITE_OLD_PROJECT=1 writes the project and its sample when they are
// missing, and the reference render when it is missing (run it so only with the
// mono engine that made it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "doc/document.h"
#include "model/file_io.h"
#include "model/project_file.h"
#include "support/files.h"
#include "support/wav.h"

namespace qd {
namespace {

const std::string kDir = std::string(VANDREL_TEST_DIR) + "/audio/data/old_project";

// How the fixture was made (kept so that it can be read, not to be run again).
void writeFixture() {
    std::vector<float> tone;
    for (int i = 0; i < 44100; ++i) {
        const double t = i / 44100.0;
        tone.push_back(float(0.4 * std::sin(2 * M_PI * 196 * t) + 0.2 * std::sin(2 * M_PI * 1210 * t) +
                             (i % 211 == 0 ? 0.25 : 0.0)));
    }
    ASSERT_TRUE(qdtest::writeWav(kDir + "/tone.wav", qdtest::WavSpec{}, tone));
    Project p;
    Sample s;
    s.path = kDir + "/tone.wav";
    s.name = "tone";
    s.rate = 44100;
    s.data = tone;
    const int sid = p.addSample(s);
    const std::vector<std::vector<int>> chains = {{kFxReverb}, {kFxDelay, kFxChorus}, {}};
    for (size_t t = 0; t < chains.size(); ++t) {
        const int tid = p.addTrack("Audio " + std::to_string(t));
        Track* tr = p.trackById(tid);
        tr->gain = 0.5f + 0.1f * float(t);
        tr->fx.chain = chains[t];
        tr->fx.set("delay.time", 0.11f);
        for (int k = 0; k < 2; ++k) {
            Clip c;
            c.sampleId = sid;
            c.trackId = tid;
            c.start = 0.05f * float(t) + 0.6f * float(k);
            c.length = 0.5f;
            c.srcStart = 0.1f * float(k);
            c.srcEnd = c.srcStart + (k == 0 ? 0.5f : 0.37f);  // the second re-pitched
            c.fadeIn = 0.02f;
            c.fadeOut = 0.05f;
            c.reversed = t == 1 && k == 1;
            c.gain = 0.8f;
            p.addClip(c);
        }
    }
    const int mid = p.addTrack("Synth");
    Track* m = p.trackById(mid);
    m->kind = kTrackMidi;
    m->instrument = "Dazar";
    m->program = 1;
    m->gain = 0.5f;
    m->fx.chain = {kFxChorus, kFxReverb};
    for (int n = 0; n < 4; ++n) p.addMidiNote(mid, MidiNote{0, 48 + 5 * n, 0.25f * float(n), 0.3f, 0.7f});
    MidiPatternClip inst;
    inst.trackId = mid;
    inst.start = 0.1f;
    inst.length = 1.2f;
    p.addMidiClip(inst);
    const std::string text = buildProjectText(p, relativePathMapper(kDir));
    ASSERT_TRUE(writeFileAtomic(kDir + "/project.qdmp", text.data(), text.size()));
}

TEST(OldProjectRender, RendersTheMonoMixInBothChannels) {
    if (const char* w = std::getenv("VANDREL_WRITE_OLD_PROJECT"); w && *w == '1' &&
        qdtest::readBytes(kDir + "/project.qdmp").empty())
        writeFixture();
    Project p;
    const DocResult r = readProjectFile(kDir + "/project.qdmp", TimeGrid{}, p);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(p.samples.size(), 1u);
    AudioEngine engine;
    MixdownOptions options;
    options.endSec = 1.5;
    MixBuffer mix;
    RenderControl control;
    control.threads = 1;
    char msg[512] = {};
    ASSERT_TRUE(engine.renderMix(p, options, mix, control, msg, sizeof msg)) << msg;
    if (const char* w = std::getenv("VANDREL_WRITE_OLD_PROJECT"); w && *w == '1' &&
        qdtest::readBytes(kDir + "/mix.f32").empty()) {
        ASSERT_TRUE(writeFileAtomic(kDir + "/mix.f32", mix.samples.data(), mix.samples.size() * sizeof(float)));
    }
    const std::vector<uint8_t> bytes = qdtest::readBytes(kDir + "/mix.f32");
    ASSERT_EQ(bytes.size(), mix.samples.size() * sizeof(float));
    std::vector<float> ref(mix.samples.size());
    std::memcpy(ref.data(), bytes.data(), bytes.size());
    ASSERT_EQ(mix.right.size(), ref.size());
    for (const std::vector<float>* channel : {&mix.samples, &mix.right}) {
        double sig = 0, err = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            const double d = double((*channel)[i]) - ref[i];
            sig += double(ref[i]) * ref[i];
            err += d * d;
        }
        ASSERT_GT(std::sqrt(sig / double(ref.size())), 0.05);  // a real mix, not silence
        const double db = err > 0 ? 10.0 * std::log10(err / sig) : -400.0;
        EXPECT_LE(db, -90.0) << (channel == &mix.right ? "right" : "left") << ": difference " << db << " dB RMS";
    }
}

}  // namespace
}  // namespace qd
