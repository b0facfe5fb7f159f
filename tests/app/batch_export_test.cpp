// "vandrel --render": the real program renders projects and packages to files
// without a display, and reports bad input on standard error.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>

#include "app/app.h"
#include "app/render_cli.h"
#include "app/selftest/selftest.h"
#include "audio/sample_loader.h"
#include "export/encoders.h"
#include "instruments/soundfont_build.h"

using namespace qd;

namespace {

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the program with no display at all.
ProgramRun runProgram(const std::string& dir, const std::string& args) {
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + dir + "' '" VANDREL_BIN "' " + args + " >'" + dir +
                      "/stdout' 2>'" + dir + "/stderr'";
    ProgramRun r;
    int st = std::system(cmd.c_str());
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(dir + "/stdout");
    r.err = slurp(dir + "/stderr");
    return r;
}

class BatchExport : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vandrel-render-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // A project with one 220 Hz clip (0..2 s) and a MIDI track whose one pattern instance
    // (four bars) plays a C4 from 2.5 s.
    std::string makeProject(const std::string& name = "song.qdmp") {
        std::vector<float> tone(2 * 44100);
        for (size_t k = 0; k < tone.size(); ++k) tone[k] = 0.5f * float(std::sin(2 * M_PI * 220.0 * double(k) / 44100));
        MixdownOptions wav;
        char err[256];
        std::string src = dir + "/tone.wav";
        EXPECT_TRUE(encodeMixdown(src.c_str(), tone.data(), tone.size(), 44100, wav, err, sizeof err)) << err;
        App app;
        int audio = app.project.addTrack("Audio");
        EXPECT_TRUE(app.addSampleFile(src)) << app.statusText;
        insertSampleAt(app, app.project.samples.at(0).id, audio, 0.0);
        int midi = addMidiTrack(app, "Lead");
        setTrackInstrument(app, midi, "Studio", 0);
        for (MidiPatternClip& m : app.project.midiClips)  // the track's own first instance
            if (m.trackId == midi) m.start = 2.5f;
        addPianoNote(app, midi, 60, 0.0f, 1.0f, 0.8f);
        std::string path = dir + "/" + name;
        EXPECT_TRUE(app.saveProjectPath(path)) << app.statusText;
        return path;
    }
};

Sample load(const std::string& path) {
    Sample s;
    char err[256];
    EXPECT_TRUE(loadAudioFile(path.c_str(), s, err, sizeof err)) << err;
    return s;
}

// Rising zero crossings per second over [a, b) seconds.
double pitchBetween(const Sample& s, double a, double b) {
    size_t i0 = size_t(a * 44100), i1 = std::min(s.data.size(), size_t(b * 44100));
    if (i1 <= i0 + 1) return 0;
    return risingZeroCrossings(s.data.data() + i0, i1 - i0) / (double(std::min<size_t>(i1 - i0, 44100)) / 44100.0);
}

double rmsBetween(const Sample& s, double a, double b) {
    size_t i0 = size_t(a * 44100), i1 = std::min(s.data.size(), size_t(b * 44100));
    double sum = 0;
    for (size_t i = i0; i < i1; ++i) sum += double(s.data[i]) * s.data[i];
    return i1 > i0 ? std::sqrt(sum / double(i1 - i0)) : 0;
}

}  // namespace

TEST_F(BatchExport, EveryFormatKeepsDurationPitchLevelAndTags) {
    std::string proj = makeProject();
    std::string cover = dir + "/cover.png";
    {
        std::vector<unsigned char> px(64 * 48 * 3);
        for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)(i * 7);
        ASSERT_TRUE(stbi_write_png(cover.c_str(), 64, 48, 3, px.data(), 64 * 3));
    }
    struct Case {
        const char* format;
        const char* ext;
    };
    const Case cases[] = {{"wav", ".wav"}, {"flac", ".flac"}, {"ogg", ".ogg"}, {"mp3", ".mp3"}, {"mp4", ".mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The output name's extension is replaced by the format's.
        ProgramRun r = runProgram(dir, "--render '" + proj + "' '" + dir + "/out.txt' --format " + c.format +
                                    " --title 'Batch Title' --artist Someone --cover '" + cover + "'");
        ASSERT_EQ(r.code, 0) << r.err;
        std::string out = dir + "/out" + c.ext;
        EXPECT_EQ(r.out, out + "\n");
        EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal
        if (std::string(c.format) == "mp4") {
            std::string probe = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "' > '" +
                                dir + "/probe'";
            ASSERT_EQ(std::system(probe.c_str()), 0);
            EXPECT_NEAR(std::atof(slurp(dir + "/probe").c_str()), 10.55, 0.1);
            continue;
        }
        Sample s = load(out);
        // 2.5 s + a 4-bar pattern at 120 bpm = 10.5 s, plus the 0.05 s end pad (MP3 adds codec padding).
        EXPECT_NEAR(s.durationSec(), 10.55, std::string(c.format) == "mp3" ? 0.1 : 0.01);
        EXPECT_NEAR(pitchBetween(s, 0.2, 1.2), 220, 6);
        EXPECT_NEAR(rmsBetween(s, 0.2, 1.8), 0.5 / std::sqrt(2.0), 0.05);
        EXPECT_NEAR(pitchBetween(s, 2.6, 3.4), 261.6, 30);
        EXPECT_GT(rmsBetween(s, 2.6, 3.4), 0.01);
        EXPECT_NE(slurp(out).find("Batch Title"), std::string::npos);
    }
}

TEST_F(BatchExport, MissingSampleIsAWarningAndRendersSilent) {
    std::string proj = makeProject();
    std::remove((dir + "/tone.wav").c_str());
    ProgramRun r = runProgram(dir, "--render '" + proj + "' '" + dir + "/out.wav'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("vandrel: warning: missing sample"), std::string::npos) << r.err;
    Sample s = load(dir + "/out.wav");
    EXPECT_LT(rmsBetween(s, 0.2, 1.8), 1e-6);
    EXPECT_GT(rmsBetween(s, 2.6, 3.4), 0.01);
}

TEST_F(BatchExport, ErrorsExitWithAMessage) {
    std::string proj = makeProject();
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"--render '" + proj + "' out.wav --format aiff", 1, "vandrel: bad value for --format"},
        {"--render '" + proj + "' out.wav --rate 22050", 1, "vandrel: bad value for --rate"},
        {"--render '" + proj + "' out.wav --channels 6", 1, "vandrel: bad value for --channels"},
        {"--render '" + dir + "/nothing.qdmp' out.wav", 1, "vandrel: cannot open project"},
        {"--render '" + proj + "'", 2, "usage: vandrel --render PROJECT OUTPUT"},
        {"--render", 2, "usage: vandrel --render PROJECT OUTPUT"},
        {"--render '" + proj + "' '" + dir + "/o.mp4' --format mp4", 1, "vandrel: render failed: "},
    };
    for (const Case& c : cases) {
        ProgramRun r = runProgram(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST_F(BatchExport, PackageRendersTheSameAudioAsItsProject) {
    std::string proj = makeProject();
    App app;
    ASSERT_TRUE(app.openProjectOrPackage(proj)) << app.statusText;
    ASSERT_TRUE(app.exportPackagePath(dir + "/song.vdp")) << app.statusText;
    ASSERT_EQ(runProgram(dir, "--render '" + proj + "' '" + dir + "/a.wav' --bits 32").code, 0);
    ProgramRun r = runProgram(dir, "--render '" + dir + "/song.vdp' '" + dir + "/b.wav' --bits 32");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir + "/a.wav"), slurp(dir + "/b.wav"));
}

TEST(BatchExportArgs, OptionsMapOntoExportSettings) {
    std::vector<std::string> args = {"vandrel", "--render", "p.qdmp", "mix", "--bits", "24", "--rate", "48000",
                                     "--dither", "--start", "1.5", "--end", "4", "--year", "2026", "--album", "A",
                                     "--genre", "G", "--comment", "C", "--soundfont", "gm.sf2", "--format", "FLAC",
                                     "--channels", "1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    RenderRequest req;
    std::string err;
    ASSERT_EQ(parseRenderArgs(int(argv.size()), argv.data(), req, err), 0) << err;
    EXPECT_EQ(req.output, "mix.flac");
    EXPECT_EQ(req.options.format, 1);
    EXPECT_EQ(req.options.bitDepth, 1);
    EXPECT_EQ(req.options.sampleRate, 48000);
    EXPECT_EQ(req.options.channels, 1);
    EXPECT_TRUE(req.options.dither);
    EXPECT_DOUBLE_EQ(req.options.startSec, 1.5);
    EXPECT_DOUBLE_EQ(req.options.endSec, 4.0);
    EXPECT_EQ(req.options.year, 2026);
    EXPECT_EQ(req.soundFont, "gm.sf2");

    // --range names the whole song or the loop region; anything else is refused.
    for (const auto& [word, range, rc] : {std::tuple{"song", 0, 0}, std::tuple{"loop", 1, 0}, std::tuple{"chorus", 0, 1}}) {
        std::vector<std::string> a3 = {"vandrel", "--render", "p.qdmp", "o.wav", "--range", word};
        std::vector<char*> v3;
        for (auto& a : a3) v3.push_back(a.data());
        RenderRequest r3;
        EXPECT_EQ(parseRenderArgs(int(v3.size()), v3.data(), r3, err), rc) << word;
        if (rc == 0) EXPECT_EQ(r3.options.range, range) << word;
        else EXPECT_EQ(err, "bad value for --range: 'chorus' (song or loop)");
    }

    // Without --format the output's extension decides; an unknown one means WAV.
    struct Case {
        const char* output;
        int format;
        const char* written;
    };
    const Case cases[] = {{"take.mp3", 3, "take.mp3"}, {"take.OGG", 2, "take.ogg"}, {"take", 0, "take.wav"},
                          {"take.aiff", 0, "take.wav"}};
    for (const Case& c : cases) {
        std::vector<std::string> a2 = {"vandrel", "--render", "p.qdmp", c.output};
        std::vector<char*> v2;
        for (auto& a : a2) v2.push_back(a.data());
        RenderRequest r2;
        ASSERT_EQ(parseRenderArgs(int(v2.size()), v2.data(), r2, err), 0);
        EXPECT_EQ(r2.options.format, c.format) << c.output;
        EXPECT_EQ(r2.output, c.written) << c.output;
        EXPECT_EQ(r2.options.sampleRate, 44100);
    }
}

// A project that names its bank renders without --soundfont, from a package too;
// --soundfont still replaces it, and a bank not found is said once.
TEST_F(BatchExport, ProjectBanksRenderWithoutTheOption) {
    Sf2Build looped = testSoundFontBuild();
    looped.insts[0].zones[0].gens.push_back({54, 1});  // the tone loops for as long as the note
    const Bytes bank = buildSoundFont(looped);
    {
        std::ofstream f(dir + "/Keys.sf2", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    }
    Sf2Build higher = looped;
    higher.samples[0].rate = 16000;  // an octave up
    const Bytes other = buildSoundFont(higher);
    {
        std::ofstream f(dir + "/Other.sf2", std::ios::binary);
        f.write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    }
    {
        App app;
        ASSERT_TRUE(app.selectSoundFont(dir + "/Keys.sf2"));
        const int midi = addMidiTrack(app, "Keys");
        setTrackInstrument(app, midi, "Keys", 0);
        addPianoNote(app, midi, 60, 0.0f, 1.0f, 0.8f);
        ASSERT_TRUE(app.saveProjectPath(dir + "/song.qdmp"));
        ASSERT_TRUE(app.exportPackagePath(dir + "/song.vdp"));
    }
    ProgramRun r = runProgram(dir, "--render '" + dir + "/song.qdmp' '" + dir + "/plain.wav'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Sample plain = load(dir + "/plain.wav");
    EXPECT_NEAR(pitchBetween(plain, 0.1, 0.6), 200.0, 4.0);

    r = runProgram(dir, "--render '" + dir + "/song.qdmp' '" + dir + "/other.wav' --soundfont '" + dir + "/Other.sf2'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NEAR(pitchBetween(load(dir + "/other.wav"), 0.1, 0.6), 400.0, 8.0);

    std::rename((dir + "/Keys.sf2").c_str(), (dir + "/Moved.sf2").c_str());
    r = runProgram(dir, "--render '" + dir + "/song.vdp' '" + dir + "/package.wav'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir + "/package.wav"), slurp(dir + "/plain.wav"));
    r = runProgram(dir, "--render '" + dir + "/song.qdmp' '" + dir + "/missing.wav'");
    EXPECT_EQ(r.err, "vandrel: warning: SoundFont 'Keys.sf2' not found: its tracks are silent\n");
}
