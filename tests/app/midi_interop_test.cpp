// .mid files against FluidSynth, both ways, with the same SoundFont (TimGM6mb):
// a project's exported file is read by fluidsynth without complaint and sounds
// at the project's note times, and "vandrel --render" of an imported file starts
// every sound where fluidsynth rendering that file does, within a millisecond.
//
// FluidSynth's player hands events on in whole milliseconds and renders blocks
// of 64 samples, so it renders at 64 kHz (a block is a millisecond) and every
// note here starts on a whole millisecond. A note then starts in the block after
// the one in which its event was handed on: fluidsynth's onsets are one block
// (1 ms) late, which is taken off before comparing (and checked to be there:
// a file's first note at 0 s sounds 64 samples, plus the sample's own attack,
// into fluidsynth's output at 32, 44.1 and 64 kHz alike).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/midi_programs.h"
#include "doc/midi_transfer.h"
#include "support/files.h"

using namespace qd;

namespace {

const char* const kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The file's channels summed; empty when it cannot be read.
std::vector<float> readMono(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < info.channels; ++c) mono[i] += all[i * size_t(info.channels) + size_t(c)];
    rate = info.samplerate;
    return mono;
}

// Seconds where each sound of `path` begins: the first sample above 1/200 of the
// loudest after at least 80 ms below it. Empty when the file cannot be read.
constexpr double kFluidBlock = 64.0 / 64000.0;

std::vector<double> onsets(const std::string& path) {
    int rate = 0;
    const std::vector<float> x = readMono(path, rate);
    if (rate <= 0) return {};
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    const float thr = peak / 200;
    const long quiet = long(0.08 * rate);
    long silent = quiet;
    std::vector<double> out;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < thr) {
            ++silent;
            continue;
        }
        if (silent >= quiet) out.push_back(double(i) / rate);
        silent = 0;
    }
    return out;
}

std::string describe(const std::vector<double>& v) {
    std::string s;
    char buf[32];
    for (double t : v) {
        std::snprintf(buf, sizeof buf, " %.5f", t);
        s += buf;
    }
    return s;
}

// Runs `cmd` with its output in `log`; true on exit status 0.
bool run(const std::string& cmd, const std::string& log) {
    const int st = std::system((cmd + " >" + quoted(log) + " 2>&1").c_str());
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// FluidSynth renders `mid` at 64 kHz without reverb or chorus; true when it ran
// and printed no error or warning.
bool fluidRender(const std::string& mid, const std::string& wav, const std::string& log) {
    if (!run("fluidsynth -ni -R 0 -C 0 -r 64000 -F " + quoted(wav) + " " + kBank + " " + quoted(mid), log)) return false;
    const std::string text = qdtest::readText(log);
    return text.find("rror") == std::string::npos && text.find("arning") == std::string::npos;
}

bool vandrelRender(const std::string& project, const std::string& wav, const std::string& dir) {
    return run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy HOME=" + quoted(dir) + " " + quoted(VANDREL_BIN) +
                   " --render " + quoted(project) + " " + quoted(wav) + " --soundfont " + kBank,
               dir + "/render.log");
}

void expectSameOnsets(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_TRUE(!got.empty() && got.size() < 100) << what << ": " << got.size() << " onsets";
    ASSERT_EQ(got.size(), want.size()) << what << "\n got:" << describe(got) << "\nwant:" << describe(want);
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 0.001) << what << " onset " << i;
        worst = std::max(worst, std::fabs(got[i] - want[i]));
    }
    std::printf("%s: %zu onsets, largest difference %.3f ms\n", what, got.size(), worst * 1000);
}

}  // namespace

TEST(MidiInterop, ExportedFilePlaysInFluidSynthAtTheProjectsNoteTimes) {
    qdtest::TempDir dir;
    Document d;
    ASSERT_TRUE(d.loadSoundFont(kBank).ok) << "needs the timgm6mb-soundfont package";
    const SoundFont& bank = *d.currentSoundFont();
    Project& p = d.project;
    p.bpm = 120;
    auto track = [&](const char* name, int bankNo, int program) {
        const int id = p.addTrack(name);
        Track& t = *p.trackById(id);
        t.kind = kTrackMidi;
        t.instrument = bank.name;
        t.program = soundFontPreset(bank, bankNo, program);
        EXPECT_GE(t.program, 0) << name;
        return id;
    };
    const int kit = track("Kit", 128, 0), wood = track("Wood", 0, 115);
    std::vector<double> want;
    for (int k = 0; k < 8; ++k) {
        MidiNote n;
        n.pitch = k % 2 ? 76 : (k % 4 ? 38 : 36);
        n.start = float(0.125 + k * 0.5);
        n.length = 0.1f;
        n.velocity = 0.9f;
        p.addMidiNote(k % 2 ? wood : kit, n);
        want.push_back(0.125 + k * 0.5);
    }
    for (int id : {kit, wood}) {
        MidiPatternClip m;
        m.trackId = id;
        m.start = 0.5f;
        m.lengthBars = 2;
        p.addMidiClip(m);
    }
    for (double& t : want) t += 0.5;
    ASSERT_TRUE(exportMidi(d, dir.file("song.mid")).ok);
    ASSERT_TRUE(d.saveProject(dir.file("song.qdmp")).ok);

    ASSERT_TRUE(fluidRender(dir.file("song.mid"), dir.file("fluid.wav"), dir.file("fluid.log")))
        << qdtest::readText(dir.file("fluid.log"));
    std::vector<double> fluid = onsets(dir.file("fluid.wav"));
    ASSERT_EQ(fluid.size(), want.size()) << describe(fluid);
    for (size_t i = 0; i < fluid.size(); ++i) {
        EXPECT_GE(fluid[i] - want[i], kFluidBlock - 1e-6) << "fluidsynth's block of latency, onset " << i;
        fluid[i] -= kFluidBlock;
    }
    expectSameOnsets(fluid, want, "fluidsynth playing the exported file vs the project's notes");

    ASSERT_TRUE(vandrelRender(dir.file("song.qdmp"), dir.file("ours.wav"), dir.path))
        << qdtest::readText(dir.file("render.log"));
    const std::vector<double> ours = onsets(dir.file("ours.wav"));
    expectSameOnsets(ours, fluid, "vandrel --render of the project vs fluidsynth of its export");
}

TEST(MidiInterop, ImportedFilesRenderWhereFluidSynthPlaysThem) {
    // Format 0 written byte by byte: running status, note-ons of velocity 0 as
    // note-offs, a real note-off, a drum channel; 480 ticks a quarter at 120 BPM,
    // so a tick is 1/960 s and every event below falls on a whole millisecond.
    const std::vector<uint8_t> events = {
        0x00, 0xC0, 115,             // woodblock on channel 1
        0x78, 0x90, 76, 100,         // 125 ms
        0x60, 76, 0,                 // 225 ms: running status, velocity 0
        0x83, 0x60, 0x99, 36, 110,   // 725 ms: kick on channel 10
        0x60, 0x89, 36, 0,           // a real note-off
        0x83, 0x00, 0x90, 77, 90,    // 1225 ms
        0x60, 77, 0,                 //
        0x83, 0x00, 0x99, 38, 120,   // 1725 ms: snare
        0x60, 38, 0,                 //
        0x83, 0x00, 0x90, 76, 80,    // 2225 ms
        0x60, 76, 0,                 //
        0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> format0 = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                    uint8_t(events.size())};
    format0.insert(format0.end(), events.begin(), events.end());
    // Format 1 with a tempo change: 100 BPM (1.25 ms a tick), 150 BPM from tick
    // 960 (5/6 ms a tick); notes every 480 ticks.
    MidiFile f1;
    f1.division = 480;
    f1.tempos = {{0, 600000}, {960, 400000}};
    f1.tracks.resize(3);
    f1.tracks[1].name = "Wood";
    f1.tracks[1].programs = {{0, 0, 115}};
    f1.tracks[2].name = "Kit";
    for (int k = 0; k < 8; ++k) {
        const int64_t at = 480 * k + 96;
        if (k % 2) f1.tracks[1].notes.push_back({at, at + 96, 0, 76 + k % 3, 100});
        else f1.tracks[2].notes.push_back({at, at + 96, 9, k % 4 ? 38 : 36, 110});
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t onsets;
    } cases[] = {
        {"format 0, running status, velocity-0 note-offs, drum channel", format0, 5},
        {"format 1 with a tempo change", midiWriteBytes(f1), 8},
    };
    for (const Case& c : cases) {
        qdtest::TempDir dir;
        ASSERT_TRUE(qdtest::writeFile(dir.file("in.mid"), c.bytes));
        Document d;
        ASSERT_TRUE(d.loadSoundFont(kBank).ok) << "needs the timgm6mb-soundfont package";
        MidiFile file;
        std::string msg;
        ASSERT_TRUE(midiReadFile(dir.file("in.mid"), file, msg)) << c.what << ": " << msg;
        ASSERT_TRUE(importMidi(d.project, file, d.currentSoundFont(), "in.mid").ok) << c.what;
        ASSERT_TRUE(d.saveProject(dir.file("in.qdmp")).ok) << c.what;

        ASSERT_TRUE(fluidRender(dir.file("in.mid"), dir.file("fluid.wav"), dir.file("fluid.log")))
            << c.what << ": " << qdtest::readText(dir.file("fluid.log"));
        ASSERT_TRUE(vandrelRender(dir.file("in.qdmp"), dir.file("ours.wav"), dir.path))
            << c.what << ": " << qdtest::readText(dir.file("render.log"));
        std::vector<double> fluid = onsets(dir.file("fluid.wav"));
        for (double& t : fluid) t -= kFluidBlock;
        const std::vector<double> ours = onsets(dir.file("ours.wav"));
        EXPECT_EQ(fluid.size(), c.onsets) << c.what << describe(fluid);
        expectSameOnsets(ours, fluid, c.what);
    }
}
