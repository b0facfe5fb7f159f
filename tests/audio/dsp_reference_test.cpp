// The mix of a fixed project (every effect, every built-in bank, a SoundFont
// track, clips with fades, reverse and re-pitch) stays within -90 dB RMS of a
// reference render kept beside this test (raw 32-bit floats, 0.5 s at 44100 Hz),
// so faster effect and synthesizer code cannot drift in sound.
// VANDREL_WRITE_DSP_REFERENCE=1 rewrites the reference from the current code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "instruments/soundfont_build.h"
#include "support/files.h"

namespace qd {
namespace {

// The reference file sits under the test directory given by VANDREL_TEST_DIR.
const std::string kReference = std::string(VANDREL_TEST_DIR) + "/audio/data/dsp_reference.f32";

Project referenceProject() {
    Project p;
    Sample s;
    s.rate = 44100;
    // 0.5 s of source: two sines plus a 0.3 click every 97 samples.
    for (int i = 0; i < 22050; ++i) {
        const double t = i / 44100.0;
        s.data.push_back(float(0.45 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 1375 * t) +
                               (i % 97 == 0 ? 0.3 : 0.0)));
    }
    const int sid = p.addSample(s);
    // Audio tracks: each effect on its own, then all of them in two orders.
    const std::vector<std::vector<int>> chains = {{kFxReverb}, {kFxDelay}, {kFxBass},    {kFxLofi},
                                                  {kFxDistortion}, {kFxSpeaker}, {kFxChorus},
                                                  {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}};
    // Every audio track sets the delay, lofi and bass parameters, whether or not its chain holds
    // those effects.
    for (size_t t = 0; t < chains.size(); ++t) {
        const int tid = p.addTrack("A" + std::to_string(t));
        Track* tr = p.trackById(tid);
        tr->gain = 0.6f;
        tr->fx.chain = chains[t];
        tr->fx.set("delay.time", 0.07f);
        tr->fx.set("lofi.bits", 6);
        tr->fx.set("bass.boost", 2.5f);
        for (int k = 0; k < 2; ++k) {
            Clip c;
            c.sampleId = sid;
            c.trackId = tid;
            // Clips are staggered by 13 ms per track and 210 ms per clip. For track 0, clip 0
            // reads 0.2 s of source over 0.3 s; clip 1 reads 0.35 s over 0.26 s. The fade curve
            // cycles 0 to 2, and reversal alternates.
            c.start = 0.013f * float(t) + 0.21f * float(k);
            c.length = 0.3f - 0.04f * float(k);
            c.srcStart = 0.02f * float(k);
            c.srcEnd = c.srcStart + 0.2f + 0.15f * float((t + k) % 3);  // re-pitched
            c.fadeIn = 0.03f;
            c.fadeOut = 0.06f;
            c.fadeCurve = int(t + k) % 3;
            c.reversed = (t + k) % 2 == 1;
            c.gain = 0.9f;
            p.addClip(c);
        }
    }
    // Every program of every built-in bank, and a SoundFont track.
    const char* banks[] = {"Dazar", "Class", "Mellow", "Studio", "Test"};
    int n = 0;
    for (int b = 0; b < 5; ++b) {
        // The four synthesizer banks render every program. The "Test" entry, played through the
        // loaded SoundFont, gets one.
        const int programs = b < 4 ? synthProgramCount(b) : 1;
        // n counts MIDI tracks across all banks and drives their attack, pitches, chain and start
        // offsets.
        for (int prog = 0; prog < programs; ++prog, ++n) {
            const int mid = p.addTrack(std::string(banks[b]) + std::to_string(prog));
            Track* m = p.trackById(mid);
            m->kind = kTrackMidi;
            m->instrument = banks[b];
            m->program = prog;
            m->gain = 0.5f;
            m->synth = SynthParams{0.3f + 0.02f * float(n), 0.4f, 0.05f, 0.1f};
            m->fx.chain = n % 2 ? std::vector<int>{kFxChorus, kFxReverb} : std::vector<int>{kFxDistortion, kFxDelay};
            p.addMidiNote(mid, MidiNote{0, 36 + (7 * n) % 48, 0.0f, 0.2f, 0.8f});
            p.addMidiNote(mid, MidiNote{0, 60 + (5 * n) % 24, 0.15f, 0.25f, 0.6f});
            // Only the first MIDI track carries an automation lane.
            if (n == 0) m->automation.push_back(AutomationLane{0, {{0.0f, 0.1f}, {0.5f, 0.9f}}});
            MidiPatternClip inst;
            inst.trackId = mid;
            inst.start = 0.011f * float(n);
            inst.length = 1.0f;
            p.addMidiClip(inst);
        }
    }
    return p;
}

std::vector<float> renderReference() {
    // The bank is static and built only while it has no regions, so repeated runs in one process
    // reuse it.
    static SoundFont bank;
    if (bank.regions.empty()) {
        const Bytes bytes = buildSoundFont(testSoundFontBuild());
        char msg[256];
        EXPECT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), bank, msg, sizeof msg)) << msg;
    }
    AudioEngine engine;
    // "Test" matches the instrument name of the last bank entry, so that track plays this
    // SoundFont.
    engine.setSf2(&bank, "Test");
    MixdownOptions options;
    options.sampleRate = 44100;
    options.endSec = 0.5;
    MixBuffer mix;
    RenderControl control;
    // Pins the render to a single thread.
    control.threads = 1;
    char msg[512] = {};
    EXPECT_TRUE(engine.renderMix(referenceProject(), options, mix, control, msg, sizeof msg)) << msg;
    return mix.samples;
}

TEST(DspReference, MixStaysWithinMinus90DbOfTheReference) {
    const std::vector<float> got = renderReference();
    ASSERT_EQ(got.size(), 22050u);
    // Writing happens before reading, so with the variable set the comparison reads back the file
    // just written.
    if (const char* w = std::getenv("VANDREL_WRITE_DSP_REFERENCE"); w && *w == '1') {
        FILE* f = std::fopen(kReference.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(got.data(), sizeof(float), got.size(), f), got.size());
        std::fclose(f);
    }
    const std::vector<uint8_t> bytes = qdtest::readBytes(kReference);
    ASSERT_EQ(bytes.size(), got.size() * sizeof(float)) << kReference;
    std::vector<float> ref(got.size());
    std::memcpy(ref.data(), bytes.data(), bytes.size());
    double sig = 0, err = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        sig += double(ref[i]) * ref[i];
        err += (double(got[i]) - ref[i]) * (double(got[i]) - ref[i]);
    }
    ASSERT_GT(std::sqrt(sig / double(ref.size())), 0.05);  // a real mix, not silence
    // An energy ratio: −90 dB means the error energy is 1e-9 of the reference's. An exact match
    // gives no error, and −400 stands in for minus infinity.
    const double db = err > 0 ? 10.0 * std::log10(err / sig) : -400.0;
    EXPECT_LE(db, -90.0) << "difference " << db << " dB RMS";
}

}  // namespace
}  // namespace qd
