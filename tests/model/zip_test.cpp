// Stored zip archives: our writer against our reader and the zip/unzip tools,
// and the reader's refusal of anything damaged, compressed or lying.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "audio/wav_fixture.h"
#include "model/file_io.h"
#include "model/zip.h"

using namespace qd;
using qdtest::TempDir;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<ZipEntry> sampleEntries() {
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 300);
    return {{"pkg/project.qdmp", bytesOf("VANDREL_PROJECT 3\n")}, {"pkg/samples/empty.wav", {}},
            {"pkg/samples/big.wav", big}};
}

std::vector<uint8_t> archiveBytes(const TempDir& dir, const std::vector<ZipEntry>& entries) {
    std::string path = dir.file("a.zip");
    EXPECT_TRUE(zipWrite(path, entries));
    std::vector<uint8_t> b;
    EXPECT_TRUE(readFileBytes(path, b));
    return b;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(ZipArchive, Crc32MatchesTheZipCheckValue) {
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of("", 0), 0u);
}

TEST(ZipArchive, WriteReadRoundTripAndLayout) {
    TempDir dir;
    auto entries = sampleEntries();
    std::vector<uint8_t> b = archiveBytes(dir, entries);
    EXPECT_EQ(get32(b, 0), 0x04034B50u);
    EXPECT_EQ(b[8], 0);  // stored
    size_t end = b.size() - 22;
    EXPECT_EQ(get32(b, end), 0x06054B50u);
    EXPECT_EQ(b[end + 10], 3);  // entries in total

    std::vector<ZipEntry> back;
    ASSERT_TRUE(zipRead(dir.file("a.zip"), back));
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, entries[i].name);
        EXPECT_EQ(back[i].data, entries[i].data);
    }
}

TEST(ZipArchive, UnzipToolAcceptsOurArchive) {
    TempDir dir;
    ASSERT_TRUE(zipWrite(dir.file("t.vdp"), sampleEntries()));
    std::string cmd = "unzip -tq '" + dir.file("t.vdp") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(ZipArchive, ReadsStoredArchiveOfTheZipToolAndRejectsDeflated) {
    TempDir dir;
    std::string text(20000, 'a');  // compresses well, so plain "zip" deflates it
    ASSERT_TRUE(writeFileAtomic(dir.file("song.qdmp"), text.data(), text.size()));
    std::string cd = "cd '" + dir.path + "' && ";
    ASSERT_EQ(std::system((cd + "zip -q -0 stored.zip song.qdmp && zip -q deflated.zip song.qdmp").c_str()), 0);
    std::vector<ZipEntry> out;
    ASSERT_TRUE(zipRead(dir.file("stored.zip"), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "song.qdmp");
    EXPECT_EQ(out[0].data, bytesOf(text));
    EXPECT_FALSE(zipRead(dir.file("deflated.zip"), out));
    EXPECT_TRUE(out.empty());
}

TEST(ZipArchive, EmptyArchiveIsValid) {
    TempDir dir;
    std::vector<uint8_t> b = archiveBytes(dir, {});
    EXPECT_EQ(b.size(), 22u);
    std::vector<ZipEntry> out = sampleEntries();
    EXPECT_TRUE(zipReadMemory(b.data(), b.size(), out));
    EXPECT_TRUE(out.empty());
}

TEST(ZipArchive, DamagedArchivesAreRejected) {
    TempDir dir;
    const std::vector<uint8_t> good = archiveBytes(dir, sampleEntries());
    const size_t end = good.size() - 22;
    const size_t dir0 = get32(good, end + 16);
    const size_t bigData = 30 + 16 + 18 + 30 + 21 + 30 + 19 + 500;  // inside big.wav's data
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"one flipped data byte", [&](auto& b) { b[bigData] ^= 0x01; }},
        {"truncated by one byte", [](auto& b) { b.pop_back(); }},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }},
        {"shorter than an end record", [](auto& b) { b.resize(21); }},
        {"no end record", [&](auto& b) { b[end] = 'X'; }},
        {"directory past the end", [&](auto& b) { set32(b, end + 16, uint32_t(b.size())); }},
        {"entry count past the directory", [&](auto& b) { b[end + 8] = b[end + 10] = 4; }},
        {"central size lies", [&](auto& b) {
             set32(b, dir0 + 46 + 16 + 20, 0x7FFFFFFF);
             set32(b, dir0 + 46 + 16 + 24, 0x7FFFFFFF);
         }},
        {"central size bigger than the data left", [&](auto& b) {
             size_t rec = dir0 + 46 + 16 + 46 + 21;  // the third record
             set32(b, rec + 20, 80000);
             set32(b, rec + 24, 80000);
         }},
        {"local offset outside the file", [&](auto& b) { set32(b, dir0 + 42, 0xFFFFFF00); }},
        {"local signature missing", [](auto& b) { b[0] = 'Q'; }},
        {"deflated method", [&](auto& b) { b[dir0 + 10] = 8; }},
        {"name length runs past the end", [&](auto& b) { b[dir0 + 28] = 0xFF; b[dir0 + 29] = 0xFF; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.damage(b);
        std::vector<ZipEntry> out;
        EXPECT_FALSE(zipReadMemory(b.data(), b.size(), out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    std::vector<ZipEntry> out;
    EXPECT_TRUE(zipReadMemory(good.data(), good.size(), out));
}

TEST(ZipArchive, FailedWriteKeepsTheOldArchive) {
    TempDir dir;
    std::string path = dir.file("keep.vdp");
    ASSERT_TRUE(zipWrite(path, {{"a", bytesOf("old")}}));
    std::vector<uint8_t> before;
    ASSERT_TRUE(readFileBytes(path, before));

    // Writes beyond 64 KiB fail; the big entry cannot be written completely.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = zipWrite(path, sampleEntries());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);

    std::vector<uint8_t> after;
    ASSERT_TRUE(readFileBytes(path, after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(zipWrite(dir.file("missing/x.vdp"), {}));
    EXPECT_FALSE(zipWrite(path, {{std::string(65536, 'n'), {}}}));
    ASSERT_TRUE(readFileBytes(path, after));
    EXPECT_EQ(after, before);
}
