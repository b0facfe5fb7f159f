// Hostile and unusual input through "vandrel --render": every case made here ends
// either in a clean render (warnings allowed; finite output within +-1) or in exactly
// one "vandrel: " line and exit 1, under an address-space limit and a time limit,
// with nothing written outside the output folder and no temporary folder left.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sample_loader.h"
#include "support/wav.h"
#include "model/zip.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const char* const kLimit = "";  // sanitizer shadow memory does not fit an address-space limit
#else
// The limit is in kilobytes, as the shell's ulimit -v takes it, and the prefix goes inside the
// parenthesised command below, so it binds only that subshell and the render it starts, never the
// test process.
const char* const kLimit = "ulimit -v 3000000; ";  // about 3 GB
#endif

// Reads a whole file byte for byte; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Splits on newlines; a trailing newline adds no empty entry and empty text gives none, so a
// stderr holding one message counts as exactly one line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> r;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) r.push_back(l);
    return r;
}

// Sorted names let two listings be compared with ==; the error_code form turns a missing folder
// into an empty list instead of an exception.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// The folders of one case: inputs in `in`, the render goes to `out`, TMPDIR is `tmp`.
struct Case {
    std::string root, in, out, tmp;
    // create_directories also makes root as the parent of each folder, so all three exist before
    // any make function writes into in.
    explicit Case(const std::string& base, const std::string& name)
        : root(base + "/" + name), in(root + "/in"), out(root + "/out"), tmp(root + "/tmp") {
        fs::create_directories(in);
        fs::create_directories(out);
        fs::create_directories(tmp);
    }
    std::string file(const std::string& n) const { return in + "/" + n; }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the render starts.
    void write(const std::string& n, const std::string& text) const { std::ofstream(file(n), std::ios::binary) << text; }
};

// Single quotes make the shell take a path literally; case folder names are reduced to letters,
// digits and '_' in the test, so the paths built here hold no quote of their own.
std::string q(const std::string& s) { return "'" + s + "'"; }

const char kProjectHead[] = "VANDREL_PROJECT 3\nbpm 120.000\ntimesig 4 4\nnextid 10\n";
std::string trackLine(const std::string& fx = "") { return "track 1 \"T\" 0 0 1.000 00000000" + fx + "\n"; }
std::string sampleLine(const std::string& path) { return "sample 2 \"" + path + "\" 00000000 0.0000 0.0000\n"; }
std::string clipLine(double start, double len, double gain = 1.0, int sampleId = 2) {
    char b[256];
    std::snprintf(b, sizeof b, "clip 3 1 %d %.6f %.6f 0.000000 %.6f 1.000000 0 %.3f \"c\"\n", sampleId, start, len,
                  len, gain);
    return b;
}

// A project playing tone.wav (one second of 220 Hz) from 0.
std::string plainProject(const Case& c) {
    qdtest::writeWav(c.file("tone.wav"), {}, qdtest::sineFrames(220, 44100, 44100, 1));
    c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + trackLine() + clipLine(0, 1));
    return c.file("p.qdmp");
}

enum class Want { Render, Error };

struct Input {
    const char* name;
    Want want;
    const char* message;  // part of the error line, or the start of a warning after "vandrel: "
    // Makes the inputs and returns the arguments after "--render".
    std::function<std::string(const Case&)> make;
};

// Each make function writes only into its own Case folders and returns arguments already quoted,
// so the cases do not depend on one another or on their order.
const Input kInputs[] = {
    {"plain project", Want::Render, "", [](const Case& c) { return q(plainProject(c)) + " " + q(c.out + "/o.wav"); }},
    {"float WAV holding NaN and infinities", Want::Render, "",
     [](const Case& c) {
         qdtest::WavSpec format;
         format.bits = 32;
         format.isFloat = true;
         std::vector<float> x = qdtest::sineFrames(220, 44100, 44100, 1);
         // Every seventh sample is replaced: odd indices get NaN, even ones +infinity unless also
         // divisible by 3, then -infinity; so i=0 is -inf, i=7 NaN, i=14 +inf, i=42 -inf.
         for (size_t i = 0; i < x.size(); i += 7) x[i] = i % 2 ? NAN : (i % 3 ? INFINITY : -INFINITY);
         qdtest::writeWav(c.file("tone.wav"), format, x);
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + trackLine() + clipLine(0, 1));
         // --bits 32 asks for a float WAV, the one output form the raw scan at the end of the test
         // inspects.
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav") + " --bits 32";
     }},
    {"clip gain 1e10 to MP3", Want::Render, "",
     [](const Case& c) {
         plainProject(c);
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + trackLine() + clipLine(0, 1, 1e10));
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.mp3");
     }},
    {"sample claiming a 1 Hz rate", Want::Render, "warning: Unsupported sample rate 1 Hz",
     [](const Case& c) {
         plainProject(c);
         qdtest::WavSpec format;
         format.rate = 1;
         qdtest::writeWav(c.file("slow.wav"), format, qdtest::sineFrames(220, 44100, 44100, 1));
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + "sample 4 \"slow.wav\"\n" + trackLine() +
                               clipLine(0, 1) + "clip 5 1 4 1.0 1.0 0 1 1 0 1 \"s\"\n");
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"undecodable sample is not called missing", Want::Render, "warning: Cannot open/decode",
     [](const Case& c) {
         plainProject(c);
         c.write("junk.wav", "RIFF\x04\0\0\0WAVEjunk");
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + "sample 4 \"junk.wav\"\n" + trackLine() +
                               clipLine(0, 1));
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"clip of a sample that does not exist", Want::Render, "warning: 1 clip refers to no sample",
     [](const Case& c) {
         plainProject(c);
         // Clip 6 names sample 99, which no sample line declares; the clip at 0 keeps the render
         // non-empty.
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + trackLine() + clipLine(0, 1) +
                               "clip 6 1 99 1.0 1.0 0 1 1 0 1 \"x\"\n");
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"time signature 2147483648", Want::Render, "",
     [](const Case& c) {
         plainProject(c);
         // This head has no bpm or nextid line, and both time-signature numbers are 2^31, one past
         // the largest 32-bit int.
         c.write("p.qdmp", std::string("VANDREL_PROJECT 3\ntimesig 2147483648 2147483648\n") + sampleLine("tone.wav") +
                               trackLine() + clipLine(0, 1));
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"note of 2147483647 s in a one-second song", Want::Render, "",
     [](const Case& c) {  // only the second the song lasts (and its tail) is rendered of it
         c.write("p.qdmp", std::string(kProjectHead) + "track 1 \"Keys\" 0 0 1.000 00000000 midi \"Dazar\" 0 0\n" +
                               "note 1 5 60 0.000000 2147483647.0 0.800\nmclip 6 1 0.000000 0.5\n");
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"render range of 1,000,000 s", Want::Error, "more than 24 hours",
     [](const Case& c) { return q(plainProject(c)) + " " + q(c.out + "/o.wav") + " --end 1000000"; }},
    {"clip at 2^31 s", Want::Error, "",
     [](const Case& c) {
         plainProject(c);
         // Start and length are both 2^31 s; the empty message leaves only the one-line form of
         // the error to check.
         c.write("p.qdmp", kProjectHead + sampleLine("tone.wav") + trackLine() + clipLine(2147483648.0, 2147483648.0));
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"photo-sized cover to MP3", Want::Render, "",
     [](const Case& c) {
         std::vector<unsigned char> rgb(600 * 600 * 3);
         uint32_t x = 1;
         // Each byte is the top byte of the next multiply-add step, giving noise that JPEG
         // compresses poorly, so the cover stays large at quality 95.
         for (auto& v : rgb) v = (unsigned char)((x = x * 1664525u + 1013904223u) >> 24);
         stbi_write_jpg(c.file("cover.jpg").c_str(), 600, 600, 3, rgb.data(), 95);
         return q(plainProject(c)) + " " + q(c.out + "/o.mp3") + " --cover " + q(c.file("cover.jpg"));
     }},
    {"package re-zipped with deflate", Want::Render, "",
     [](const Case& c) {
         plainProject(c);
         // The sample path points into pkg/samples, where the command below puts tone.wav beside
         // the package's project.qdmp.
         c.write("p.qdmp", kProjectHead + sampleLine("pkg/samples/tone.wav") + trackLine() + clipLine(0, 1));
         std::string cmd = "cd " + q(c.in) + " && mkdir -p pkg/samples && cp tone.wav pkg/samples/ && cp p.qdmp "
                           "pkg/project.qdmp && zip -q -r p.vdp pkg";
         EXPECT_EQ(std::system(cmd.c_str()), 0);
         return q(c.file("p.vdp")) + " " + q(c.out + "/o.wav");
     }},
    {"zip bomb package", Want::Error, "Cannot open package (.vdp): an entry expands",
     [](const Case& c) {
         // 8 << 20 is 8,388,608 newline bytes, which zip -9 shrinks to a small entry; the plain
         // file is removed so only p.vdp remains among the inputs.
         std::ofstream(c.file("project.qdmp"), std::ios::binary) << std::string(8 << 20, '\n');
         std::string cmd = "cd " + q(c.in) + " && zip -q -9 p.vdp project.qdmp && rm project.qdmp";
         EXPECT_EQ(std::system(cmd.c_str()), 0);
         return q(c.file("p.vdp")) + " " + q(c.out + "/o.wav");
     }},
    {"missing project", Want::Error, "cannot open project",
     [](const Case& c) { return q(c.file("nothing.qdmp")) + " " + q(c.out + "/o.wav"); }},
    {"project is a folder", Want::Error, "project '",
     [](const Case& c) { return q(c.in) + " " + q(c.out + "/o.wav"); }},
    {"project is a pipe", Want::Error, "project '",
     [](const Case& c) {
         // A FIFO with no writer: opening it for reading would wait, and the expected result is a
         // refusal naming the project, within the timeout.
         mkfifo(c.file("p.qdmp").c_str(), 0600);
         return q(c.file("p.qdmp")) + " " + q(c.out + "/o.wav");
     }},
    {"SoundFont is a folder", Want::Error, "SoundFont '",
     [](const Case& c) { return q(plainProject(c)) + " " + q(c.out + "/o.wav") + " --soundfont " + q(c.in); }},
    {"SoundFont is a pipe", Want::Error, "SoundFont '",
     [](const Case& c) {
         mkfifo(c.file("b.sf2").c_str(), 0600);
         return q(plainProject(c)) + " " + q(c.out + "/o.wav") + " --soundfont " + q(c.file("b.sf2"));
     }},
    {"cover is a pipe", Want::Error, "cover image '",
     [](const Case& c) {
         mkfifo(c.file("c.jpg").c_str(), 0600);
         return q(plainProject(c)) + " " + q(c.out + "/o.mp3") + " --cover " + q(c.file("c.jpg"));
     }},
    {"output /dev/null", Want::Error, "output '/dev/null' is not a regular file",
     [](const Case& c) { return q(plainProject(c)) + " /dev/null"; }},
    {"output with an empty name", Want::Error, "the output file needs a name",
     [](const Case& c) { return q(plainProject(c)) + " ''"; }},
    {"output is a folder", Want::Error, "is not a regular file",
     [](const Case& c) { return q(plainProject(c)) + " " + q(c.out); }},
    {"output is the project", Want::Error, "is the project itself",
     [](const Case& c) {  // a project file named song.wav, rendered to WAV under its own name
         // Renaming leaves tone.wav in place, so the output name collides with the project file
         // alone.
         fs::rename(plainProject(c), c.file("song.wav"));
         return q(c.file("song.wav")) + " " + q(c.file("song.wav"));
     }},
    {"output is a sample", Want::Error, "is one of the project's samples",
     [](const Case& c) { return q(plainProject(c)) + " " + q(c.file("tone.wav")); }},
};

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

}  // namespace

TEST(HostileInput, EachCaseRendersCleanlyOrFailsWithOneLine) {
    char tmpl[] = "/tmp/vandrel-hostile-XXXXXX";
    // mkdtemp replaces the Xs in tmpl itself, giving one fresh folder for all cases.
    const std::string base = mkdtemp(tmpl);
    // The /dev/null case could make a file by appending .wav to its output name; comparing with
    // the state before the run keeps an existing file from failing the test.
    const bool devNullWavBefore = fs::exists("/dev/null.wav");
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.name);
        std::string name = input.name;
        // Example: "clip gain 1e10 to MP3" becomes clip_gain_1e10_to_MP3.
        for (char& ch : name)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        Case c(base, name);
        const std::string args = input.make(c);
        // Taken after make, so the inputs each case creates form the baseline and only files the
        // render adds show up at the end.
        const std::vector<std::string> inputsBefore = listing(c.in);
        // The subshell clears DISPLAY and WAYLAND_DISPLAY, points HOME and TMPDIR into the case,
        // bounds the run with timeout 120, feeds no stdin and captures both streams; VANDREL_BIN
        // is a string literal joined to its neighbours at compile time.
        std::string cmd = std::string("(") + kLimit + "cd " + q(c.root) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" +
                          q(c.root) + " TMPDIR=" + q(c.tmp) + " timeout 120 '" VANDREL_BIN "' --render " + args +
                          ") >" + q(c.root + "/stdout") + " 2>" + q(c.root + "/stderr") + " </dev/null";
        int st = std::system(cmd.c_str());
        // -1 only when the shell itself ends by a signal; statuses it passes on from a killed
        // render or from timeout are other numbers, and both branches need 0 or 1.
        const int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        const std::string out = slurp(c.root + "/stdout"), err = slurp(c.root + "/stderr");
        const std::vector<std::string> errLines = lines(err);

        if (input.want == Want::Error) {
            EXPECT_EQ(code, 1) << err;
            ASSERT_EQ(errLines.size(), 1u) << err;
            EXPECT_TRUE(startsWith(errLines[0], "vandrel: ")) << err;
            // With an empty message find returns 0, so only the one-line shape is checked, as for
            // the 2^31 clip.
            EXPECT_NE(errLines[0].find(input.message), std::string::npos) << err;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(listing(c.out).empty());
        } else {
            ASSERT_EQ(code, 0) << err;
            for (const std::string& l : errLines) EXPECT_TRUE(startsWith(l, "vandrel: warning: ")) << err;
            if (*input.message) {
                EXPECT_NE(err.find(std::string("vandrel: ") + input.message), std::string::npos) << err;
            }
            const std::vector<std::string> written = listing(c.out);
            ASSERT_EQ(written.size(), 1u);
            // stdout must be exactly the written file's full path and one newline.
            EXPECT_EQ(out, c.out + "/" + written[0] + "\n");
            Sample s;
            char why[512];
            ASSERT_TRUE(loadAudioFile((c.out + "/" + written[0]).c_str(), s, why, sizeof why)) << why;
            EXPECT_FALSE(s.data.empty());
            // Read raw as well: the loader itself would hide non-finite values.
            if (written[0].size() > 4 && written[0].substr(written[0].size() - 4) == ".wav") {
                std::string bytes = slurp(c.out + "/" + written[0]);
                size_t data = bytes.find("data");
                ASSERT_NE(data, std::string::npos);
                // In the canonical WAV header byte 20 is the low byte of the format tag, 3 meaning
                // IEEE float, and byte 34 the low byte of bits per sample; integer outputs skip
                // the scan and leave bad at 0.
                bool isFloat = bytes[20] == 3;
                int bits = bytes[34];
                size_t bad = 0;
                if (isFloat && bits == 32)
                    for (size_t i = data + 8; i + 4 <= bytes.size(); i += 4) {
                        float v;
                        std::memcpy(&v, bytes.data() + i, 4);
                        // Values of exactly plus or minus 1 pass; only non-finite or larger ones
                        // count.
                        if (!std::isfinite(v) || std::fabs(v) > 1.0f) ++bad;
                    }
                EXPECT_EQ(bad, 0u);
            }
        }
        EXPECT_EQ(listing(c.in), inputsBefore) << "a file appeared beside the inputs";
        EXPECT_TRUE(listing(c.tmp).empty()) << "temporary folders were left behind";
    }
    // Checked once after all cases, then the base folder with every case's files is removed.
    EXPECT_EQ(fs::exists("/dev/null.wav"), devNullWavBefore);
    fs::remove_all(base);
}
