// Self-test sections: mixdown, volume and mute, stretched clip, echo.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/selftest/selftest.h"
#include "export/mixdown_file.h"
#include "audio/sample_loader.h"

namespace qd {

namespace {

// One second of a sine at 8000 Hz, amplitude 0.3.
Sample sineSample(double hz, const char* name) {
    Sample s;
    s.name = name;
    s.rate = 8000;
    s.data.resize(8000);
    for (int k = 0; k < 8000; ++k) s.data[k] = k == 0 ? 0.0f : float(std::sin(2 * M_PI * hz * k / 8000) * 0.3);
    return s;
}

// The App's project cleared, holding one track "MX" with `s` placed whole at 0 s,
// stretched by `stretch`. Returns the clip id.
int sineProject(App& app, Sample s, float stretch) {
    app.engine.stopAll();
    app.project.clear();
    const int track = app.project.addTrack("MX");
    const float len = float(s.data.size()) / float(s.rate);
    Clip c;
    c.sampleId = app.project.addSample(std::move(s));
    c.trackId = track;
    c.start = 0;
    c.length = len * stretch;
    c.srcStart = 0;
    c.srcEnd = len;
    c.rate = 1.0f / stretch;
    return app.project.addClip(c);
}

bool renderTo(App& app, const std::string& path, const MixdownOptions& opt = MixdownOptions{}) {
    char msg[512];
    return renderMixdown(app.engine, app.project, path.c_str(), opt, nullptr, nullptr, msg, sizeof msg);
}

Track* trackNamed(Project& p, const char* name) {
    for (Track& t : p.tracks)
        if (t.name == name) return &t;
    return nullptr;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

void selfTestMixdown(App& app, SelfCheck& check) {
    sineProject(app, sineSample(220, "sine220"), 1.0f);
    const std::string path = check.path("qd_mix_test.wav");
    check(renderTo(app, path), "mixdown renders WAV");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    check(!ec && size >= 45, "mixdown file non-trivial");
    Sample s;
    char err[256];
    const bool loaded = loadAudioFile(path.c_str(), s, err, sizeof err) && !s.data.empty();
    check(loaded, "wav decode round-trip");
    const int zc = loaded ? risingZeroCrossings(s.data.data(), s.data.size()) : 0;
    check(zc >= 180 && zc <= 280, "mixdown keeps 220Hz pitch");
    check(selfTestLevel(path) > 0.05f, "mixdown keeps amplitude");
    removeFile(path);
}

void selfTestVolumeMute(App& app, SelfCheck& check) {
    Track* t = trackNamed(app.project, "MX");
    check(t != nullptr, "mix track found");
    if (!t) return;
    const char* names[3] = {"qd_g0.wav", "qd_g1.wav", "qd_g2.wav"};
    const float gains[3] = {1.0f, 0.5f, 1.0f};
    const bool mutes[3] = {false, false, true};
    float level[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        t = trackNamed(app.project, "MX");
        t->gain = gains[i];
        t->mute = mutes[i];
        const std::string path = check.path(names[i]);
        check.f(renderTo(app, path), "volume/mute mixdown renders (%s)", names[i]);
        level[i] = selfTestLevel(path);
        removeFile(path);
    }
    t = trackNamed(app.project, "MX");
    t->gain = 1.0f;
    t->mute = false;
    check(level[0] > 0.05f, "full volume baseline audible");
    check(level[1] >= 0.35f * level[0] - 0.000001f && level[1] <= 0.6f * level[0] + 0.000001f,
          "half volume halves level");
    check(level[2] < 0.0001f, "muted track renders silence");
}

void selfTestStretched(App& app, SelfCheck& check) {
    // A 440 Hz sine played at half speed: the file carries 220 Hz.
    sineProject(app, sineSample(440, "sine440"), 2.0f);
    const std::string path = check.path("qd_mix_test2.wav");
    check(renderTo(app, path), "mixdown renders stretched clip");
    Sample s;
    char err[256];
    const bool loaded = loadAudioFile(path.c_str(), s, err, sizeof err) && !s.data.empty();
    check(loaded, "stretched mixdown decode");
    const int zc = loaded ? risingZeroCrossings(s.data.data(), s.data.size()) : 0;
    check(zc >= 160 && zc <= 240, "stretched mixdown halves pitch");
    removeFile(path);
}

void selfTestEcho(App& app, SelfCheck& check) {
    // 0.1 s of sine through a 0.25 s delay; the measure is the peak after the dry sound.
    Sample burst = sineSample(220, "burst");
    burst.data.resize(800);
    sineProject(app, std::move(burst), 1.0f);
    Track* t = trackNamed(app.project, "MX");
    t->fx.chain = {kFxDelay};
    t->fx.set("delay.time", 0.25f);
    t->fx.set("delay.feedback", 0.5f);
    t->fx.set("delay.mix", 0.5f);
    const std::string path = check.path("qd_fx_echo.wav");
    check(renderTo(app, path), "fx mixdown renders");
    Sample s;
    char err[256];
    const bool loaded = loadAudioFile(path.c_str(), s, err, sizeof err) && !s.data.empty();
    check(loaded, "fx wav decode");
    float tail = 0;
    for (size_t i = size_t(0.15 * 44100); i < s.data.size(); ++i) tail = std::max(tail, std::fabs(s.data[i]));
    check(tail > 0.2f, "echo FX leaves a decaying tail");
    removeFile(path);
}

}  // namespace qd
