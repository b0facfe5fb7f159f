// Self-test sections: effects, instruments, SoundFont.
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/selftest/selftest.h"
#include "audio/fx.h"
#include "instruments/soundfont.h"
#include "instruments/soundfont_build.h"
#include "instruments/synth.h"

namespace qd {

namespace {

std::vector<float> testSine(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
    return v;
}

bool allFinite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

double meanSquare(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0.0 : s / double(v.size());
}

float peakOf(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

}  // namespace

void selfTestEffects(App&, SelfCheck& check) {
    const std::vector<float> in = testSine(8820);

    FxBus idle;
    idle.setFx(TrackFX{}, 44100);
    std::vector<float> out = in;
    for (float& x : out) idle.processFrame(x);
    check(peakOf(out) > 0.1f && out == in, "idle fx passes signal through");

    TrackFX delay;
    delay.chain = {kFxDelay};
    FxBus echo;
    echo.setFx(delay, 44100);
    for (float x : in) echo.processFrame(x);
    const std::vector<float> line = echo.unit<DelayFx>().line.cells;
    const size_t pos = echo.unit<DelayFx>().line.pos;
    delay.set("delay.mix", 0.55f);
    delay.set("delay.feedback", 0.5f);
    echo.setFx(delay, 44100);
    check(echo.unit<DelayFx>().line.cells == line && echo.unit<DelayFx>().line.pos == pos && peakOf(line) > 0.1f,
          "changing FX controls preserves the active delay tail");

    TrackFX mix;
    mix.chain = {kFxLofi, kFxDistortion, kFxChorus, kFxSpeaker};
    FxBus chain;
    chain.setFx(mix, 44100);
    out = in;
    for (float& x : out) chain.processFrame(x);
    check(allFinite(out), "lofi+dist+chorus+speaker chain stays finite");
    check(out != in, "fx chain alters signal");
    check(meanSquare(out) > 0.001, "fx chain keeps signal energy");
}

void selfTestInstruments(App&, SelfCheck& check) {
    bool allOk = true;
    for (const char* bank : {"Dazar", "Studio", "Mellow", "Class"}) {
        const int patch = synthPatchByName(bank);
        for (int prog = 0; prog < synthProgramCount(patch); ++prog) {
            std::vector<float> note;
            const bool ok = synthRenderNote(bank, prog, 60, 0.8f, 0.25f, 44100, note, {});
            if (!ok || note.empty() || !allFinite(note) || peakOf(note) <= 0.00001f) allOk = false;
        }
    }
    check(allOk, "all built-in instrument programs render finite audible notes");

    struct Voice {
        int program, key;
    } const voices[] = {{0, 60}, {1, 60}, {5, 36}, {5, 38}};
    std::vector<std::vector<float>> notes;
    bool distinct = true;
    for (const Voice& v : voices) {
        std::vector<float> note;
        const bool ok = synthRenderNote("Studio", v.program, v.key, 0.8f, 0.3f, 44100, note, {});
        // Root of the mean square: the snare's noise burst is short, its plain mean square stays near 0.002.
        if (!ok || !allFinite(note) || std::sqrt(meanSquare(note)) <= 0.01) distinct = false;
        for (const std::vector<float>& other : notes)
            if (other == note) distinct = false;
        notes.push_back(std::move(note));
    }
    check(distinct, "Studio piano, guitar, kick and snare have distinct finite audible sounds");

    bool cozy = true;
    for (int prog : {8, 9}) {
        std::vector<float> note;
        const bool ok = synthRenderNote("Dazar", prog, 48, 0.7f, 1.5f, 44100, note, {});
        if (!ok || !allFinite(note) || peakOf(note) > 1.0f) cozy = false;
    }
    check(cozy, "cozy low-register presets render without clipping");
}

void selfTestSoundFont(App&, SelfCheck& check) {
    const Bytes bytes = buildSoundFont(testSoundFontBuild());
    SoundFont sf;
    char msg[512] = "";
    const bool ok = sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, sizeof msg);
    check(ok, "sf2 buffer parses");
    check(sf.samples.size() == 400 && sf.samples[0] == 0.5f, "sf2 smpl decodes to float");
    check(sf.presetCount == 1, "sf2 preset count excludes terminal record");
    check(sf.skipped == 1 && !sf.regions.empty() && sf.regions[0].name == "Test / s0", "sf2 skips ADPCM sample");
    check(sf.regions.size() == 1, "sf2 flattens one region");
    const SfRegion* r = sf.regions.empty() ? nullptr : &sf.regions[0];
    check(r && r->presetIndex == 0 && r->bank == 0 && r->presetNumber == 0, "sf2 region preset fields");
    check(r && r->start == 0 && r->end == 400 && r->sampleRate == 8000.0f && r->rootKey == 60.0f,
          "sf2 region sample geometry");
    check(r && r->keyLo == 0 && r->keyHi == 127 && r->velLo == 1 && r->velHi == 127, "sf2 region defaults");
    // The header's loop end (399) is the first point after the loop.
    check(r && r->loopStart == 0 && r->loopEnd == 399, "sf2 region loop fields");

    std::vector<float> note;
    if (r) sf2RenderNote(sf, *r, 60, 0.8f, 0.2f, 8000, note);
    check(note.size() == 1600, "sf2 note renders full length");
    check(peakOf(note) > 0.15f, "sf2 note peak amplitude");
    check(std::sqrt(meanSquare(note)) > 0.03, "sf2 note RMS amplitude");

    // A buffer cut inside its RIFF header.
    SoundFont broken;
    char err[512] = "";
    const bool parsed = sf2LoadMemory(bytes.data(), 11, broken, err, sizeof err);
    std::printf("  [sf2] %s\n", err);
    check(!parsed && err[0] != 0, "sf2 parse error message");
}

}  // namespace qd
