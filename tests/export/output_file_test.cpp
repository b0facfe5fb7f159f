#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "export/encoders.h"
#include "export/output_file.h"
#include "export_fixture.h"

using namespace qd;
using namespace qdtest;

namespace {

// Makes every file write beyond `bytes` fail (EFBIG) for the guard's lifetime,
// the portable stand-in for a full disk that works for root as well.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
};

}  // namespace

TEST(ExportOutputFile, CommitRenamesAndKeepsNothingElse) {
    TempDir dir;
    std::string target = dir.file("song.wav");
    writeFile(target, {'o', 'l', 'd'});
    OutputFile f;
    char err[256] = "";
    ASSERT_TRUE(outputOpen(f, target.c_str(), "wb", err, sizeof err));
    EXPECT_EQ(f.tmpPath.substr(0, dir.path.size() + 1), dir.path + "/");
    EXPECT_TRUE(outputWrite(f, "new!", 4));
    // Until the commit, the earlier file is untouched.
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(outputCommit(f, err, sizeof err)) << err;
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u);  // not left private like a mkstemp file
}

TEST(ExportOutputFile, DiscardLeavesEarlierExport) {
    TempDir dir;
    std::string target = dir.file("song.wav");
    writeFile(target, {'o', 'l', 'd'});
    {
        OutputFile f;
        OutputGuard guard{f};
        char err[256];
        ASSERT_TRUE(outputOpen(f, target.c_str(), "wb", err, sizeof err));
        outputWrite(f, "partial", 7);
    }  // abandoned without commit
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
}

TEST(ExportOutputFile, MissingFolderReportsTarget) {
    TempDir dir;
    std::string target = dir.file("no/such/folder/song.wav");
    std::vector<float> s(100, 0.1f);
    char err[256] = "";
    MixdownOptions o;
    EXPECT_FALSE(encodeMixdown(target.c_str(), s.data(), s.size(), 44100, o, err, sizeof err));
    EXPECT_EQ(std::string(err), "Could not write file: " + target);
}

// Every format, with the disk "full" after a few kilobytes: the writer fails
// with its write message, and neither the target nor a temporary file remains.
TEST(ExportOutputFile, FullDiskFailsEveryFormatAndLeavesNothing) {
    const int formats[] = {0, 1, 2, 3};
    std::vector<float> s = sine(330, 0.5f, 44100, 44100 * 4);
    for (int fmt : formats) {
        TempDir dir;
        std::string target = dir.file("song.out");
        MixdownOptions o;
        o.format = fmt;
        o.title = "Full";
        char err[256] = "";
        bool ok;
        {
            FileSizeLimit limit(4096);
            ok = encodeMixdown(target.c_str(), s.data(), s.size(), 44100, o, err, sizeof err);
        }
        EXPECT_FALSE(ok) << fmt;
        std::string want = fmt == 3 ? "MP3: write failed" : "Could not write file: " + target;
        EXPECT_EQ(std::string(err), want) << fmt;
        EXPECT_TRUE(dir.entries().empty()) << fmt;
    }
}
