// Our files as seen by the reference command-line tools (flac, metaflac,
// ffprobe, ogginfo). Skipped when a tool is not installed.
#include <sys/wait.h>

#include <cstdio>

#include "cover_fixture.h"
#include "export/encoders.h"
#include "export_fixture.h"

using namespace qd;
using namespace qdtest;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs a fixed command line (paths come from our own mkdtemp folder) and
// captures standard output and error.
ToolRun run(const std::string& cmd) {
    ToolRun r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool haveTool(const char* name) { return run(std::string("command -v ") + name).status == 0; }

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Exported {
    TempDir dir;
    std::string cover;
    std::vector<float> mix;
    Exported() : cover(dir.file("cover.png")), mix(sine(220, 0.5f, 44100, 44100 * 3 / 2)) {
        writeCover(cover, 64, 48);
    }
    std::string write(int format, const char* ext, int rate = 44100) {
        MixdownOptions o;
        o.format = format;
        o.title = "Interop Title";
        o.artist = "Interop Artist";
        o.album = "Album";
        o.year = 2026;
        o.coverPath = cover;
        std::string path = dir.file(std::string("mix") + ext);
        char err[256] = "";
        EXPECT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), rate, o, err, sizeof err)) << err;
        return path;
    }
};

}  // namespace

TEST(ExportInterop, FlacToolsAcceptOurFlac) {
    if (!haveTool("flac") || !haveTool("metaflac")) GTEST_SKIP() << "flac tools not installed";
    Exported ex;
    std::string path = ex.write(1, ".flac");
    ToolRun t = run("flac -t " + quote(path));
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_EQ(t.out.find("ERROR"), std::string::npos) << t.out;
    ToolRun l = run("metaflac --list " + quote(path));
    EXPECT_EQ(l.status, 0) << l.out;
    EXPECT_NE(l.out.find("type: 4 (VORBIS_COMMENT)"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("type: 6 (PICTURE)"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("MIME type: image/png"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("TITLE=Interop Title"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("total samples: 66150"), std::string::npos) << l.out;
}

TEST(ExportInterop, FfprobeReadsTagsRateAndDuration) {
    if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
    Exported ex;
    struct Case { int format; const char* ext; int rate; };
    const Case cases[] = {{1, ".flac", 44100}, {2, ".ogg", 48000}, {3, ".mp3", 44100}, {0, ".wav", 96000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        std::string path = ex.write(c.format, c.ext, c.rate);
        ToolRun r = run("ffprobe -v error -show_entries format_tags=title,artist:stream_tags=title,artist:stream=sample_rate,channels:format=duration"
                    " -of default=noprint_wrappers=1 " + quote(path));
        ASSERT_EQ(r.status, 0) << r.out;
        std::string lower = r.out;
        for (char& ch : lower) ch = (char)std::tolower((unsigned char)ch);
        EXPECT_NE(lower.find("tag:title=interop title"), std::string::npos) << r.out;
        EXPECT_NE(lower.find("tag:artist=interop artist"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("sample_rate=" + std::to_string(c.rate)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("channels=1"), std::string::npos) << r.out;
        size_t d = r.out.find("duration=");
        ASSERT_NE(d, std::string::npos) << r.out;
        double seconds = std::atof(r.out.c_str() + d + 9);
        double want = 66150.0 / c.rate;
        EXPECT_NEAR(seconds, want, 0.06) << r.out;
    }
}

TEST(ExportInterop, OgginfoFindsNoErrors) {
    if (!haveTool("ogginfo")) GTEST_SKIP() << "ogginfo not installed";
    Exported ex;
    std::string path = ex.write(2, ".ogg");
    ToolRun r = run("ogginfo " + quote(path));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TITLE=Interop Title"), std::string::npos) << r.out;
}

TEST(ExportInterop, FfprobeSeesVideoAndPcmStreams) {
    if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
    Exported ex;
    std::string path = ex.write(4, ".mp4");
    ToolRun r = run("ffprobe -v error -show_entries "
                "stream=codec_type,codec_name,width,height,r_frame_rate,channels,sample_rate,bits_per_sample,duration"
                " -of default=noprint_wrappers=1 " + quote(path));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("codec_name=mjpeg"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("width=1280"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("height=720"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("r_frame_rate=30/1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("codec_name=pcm_s16be"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channels=2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sample_rate=44100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration=1.500000"), std::string::npos) << r.out;
    // ffmpeg decodes every frame and the audio without complaint.
    ToolRun d = run("ffmpeg -v error -i " + quote(path) + " -f null -");
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(d.out, "") << d.out;
}
