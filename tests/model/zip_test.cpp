// Zip archives: our stored writer against our reader and the zip/unzip tools, the
// reader on deflated archives of other tools, and its refusal of anything damaged,
// lying or expanding without bound.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "support/wav.h"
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

TEST(ZipArchive, ReadsArchivesOfOtherZipTools) {
    TempDir dir;
    std::string text(20000, 'a');  // compresses well, so plain "zip" deflates it
    std::vector<uint8_t> noise(30000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    ASSERT_TRUE(writeFileAtomic(dir.file("song.qdmp"), text.data(), text.size()));
    ASSERT_EQ(system(("mkdir -p '" + dir.file("d/samples") + "'").c_str()), 0);
    ASSERT_TRUE(writeFileAtomic(dir.file("d/samples/n.wav"), noise.data(), noise.size()));
    ASSERT_TRUE(writeFileAtomic(dir.file("d/samples/e.wav"), "", 0));
    const std::string cd = "cd '" + dir.path + "' && ";
    // Python writes data descriptors (flag bit 3) when it cannot seek back in its output.
    const std::string py =
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
        "z.write('song.qdmp'); z.write('d/samples/n.wav'); z.write('d/samples/e.wav'); z.close()\" | cat > py.zip";
    struct Case {
        const char* name;
        std::string command;
        const char* file;
        bool deflated, descriptors;
    };
    const Case cases[] = {
        {"zip, stored", "zip -q -0 -r stored.zip song.qdmp d", "stored.zip", false, false},
        {"zip, deflate, directory entries", "zip -q -r deflated.zip song.qdmp d", "deflated.zip", true, false},
        {"zip, deflate, no directory entries", "zip -q -r -D nodirs.zip song.qdmp d", "nodirs.zip", true, false},
        {"zipfile, deflate, data descriptors", py, "py.zip", true, true},
    };
    const std::map<std::string, std::vector<uint8_t>> want = {
        {"song.qdmp", bytesOf(text)}, {"d/samples/n.wav", noise}, {"d/samples/e.wav", {}}};
    for (const Case& c : cases) {
        ASSERT_EQ(std::system((cd + c.command).c_str()), 0) << c.name;
        const std::string file = c.file;
        std::vector<uint8_t> raw;
        ASSERT_TRUE(readFileBytes(dir.file(file), raw));
        EXPECT_EQ(raw[8] == 8, c.deflated) << c.name;        // method of the first entry
        EXPECT_EQ((raw[6] & 8) != 0, c.descriptors) << c.name;  // flag bit 3
        std::vector<ZipEntry> out;
        ASSERT_TRUE(zipRead(dir.file(file), out)) << c.name;
        std::map<std::string, std::vector<uint8_t>> got;
        for (const ZipEntry& e : out)
            if (e.name.back() != '/') got[e.name] = e.data;  // directory entries are empty
        EXPECT_EQ(got, want) << c.name;
    }
}

namespace {

// Raw deflate of `data` (as zip stores it).
std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& data) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A deflate stream of `mib` MiB of zeros, built from one flushed 1 MiB block
// repeated (a full flush leaves each copy independent and byte-aligned).
std::vector<uint8_t> zeroBomb(size_t mib) {
    std::vector<uint8_t> zeros(1 << 20), block(1 << 20);
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = zeros.data();
    zs.avail_in = uInt(zeros.size());
    zs.next_out = block.data();
    zs.avail_out = uInt(block.size());
    deflate(&zs, Z_FULL_FLUSH);
    block.resize(zs.total_out);
    deflateEnd(&zs);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < mib; ++i) out.insert(out.end(), block.begin(), block.end());
    out.push_back(0x03);  // an empty final block
    out.push_back(0x00);
    return out;
}

struct RawEntry {
    std::string name;
    std::vector<uint8_t> payload;  // as stored in the archive
    uint32_t method, crc, csize, usize, flags = 0;
};

// One archive with hand-set header fields (local header and central record agree).
std::vector<uint8_t> rawArchive(const std::vector<RawEntry>& entries) {
    std::vector<uint8_t> b, dir;
    auto p16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    auto p32 = [&](std::vector<uint8_t>& v, uint32_t x) { p16(v, x & 0xFFFF); p16(v, x >> 16); };
    for (const RawEntry& e : entries) {
        uint32_t offset = uint32_t(b.size());
        for (std::vector<uint8_t>* v : {&b, &dir}) {
            bool central = v == &dir;
            p32(*v, central ? 0x02014B50 : 0x04034B50);
            if (central) p16(*v, 20);
            p16(*v, 20);
            p16(*v, e.flags);
            p16(*v, e.method);
            p32(*v, 0);
            p32(*v, e.crc);
            p32(*v, e.csize);
            p32(*v, e.usize);
            p16(*v, uint32_t(e.name.size()));
            p16(*v, 0);
            if (central) {
                for (int i = 0; i < 4; ++i) p16(*v, 0);
                p32(*v, 0);
                p32(*v, offset);
            }
            v->insert(v->end(), e.name.begin(), e.name.end());
        }
        b.insert(b.end(), e.payload.begin(), e.payload.end());
    }
    uint32_t dirOffset = uint32_t(b.size());
    b.insert(b.end(), dir.begin(), dir.end());
    p32(b, 0x06054B50);
    p32(b, 0);
    p16(b, uint32_t(entries.size()));
    p16(b, uint32_t(entries.size()));
    p32(b, uint32_t(dir.size()));
    p32(b, dirOffset);
    p16(b, 0);
    return b;
}

}  // namespace

TEST(ZipArchive, HostileDeflatedEntriesAreRefused) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251 < 40 ? i : 0);
    const std::vector<uint8_t> packed = deflateRaw(data);
    const uint32_t crc = crc32Of(data.data(), data.size());
    const uint32_t n = uint32_t(data.size()), pn = uint32_t(packed.size());
    const std::vector<uint8_t> bomb = zeroBomb(1024);  // about 1 MB that inflates to 1 GiB
    std::vector<uint8_t> zeros1g;
    const uint32_t gib = 1u << 30;
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + pn / 2);

    struct Case {
        const char* name;
        RawEntry entry;
        const char* why;  // "" for a plain refusal
    };
    const Case cases[] = {
        {"declared size smaller than the data", {"a", packed, 8, crc, pn, n - 1000}, ""},
        {"declared size larger than the data", {"a", packed, 8, crc, pn, n + 1}, ""},
        {"declared size 1 GiB for 100 KB", {"a", packed, 8, crc, pn, gib}, ""},
        {"crc mismatch", {"a", packed, 8, crc ^ 1, pn, n}, ""},
        {"stream cut short", {"a", cut, 8, crc, uint32_t(cut.size()), n}, ""},
        {"not a deflate stream", {"a", data, 8, crc, n, n}, ""},
        {"unknown method", {"a", packed, 12, crc, pn, n}, ""},
        {"encrypted", {"a", packed, 8, crc, pn, n, 1}, ""},
        {"zip bomb, honest size", {"a", bomb, 8, 0, uint32_t(bomb.size()), gib}, "an entry expands more than 256 times (a zip bomb?)"},
        {"zip bomb, size declared small", {"a", bomb, 8, 0, uint32_t(bomb.size()), 4096}, ""},
        {"over the total", {"a", bomb, 8, 0, uint32_t(bomb.size()), gib + 1}, "it would unpack to more than 1 GiB"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = rawArchive({c.entry});
        std::vector<ZipEntry> out;
        std::string why = "stale";
        EXPECT_FALSE(zipReadMemory(b.data(), b.size(), out, &why)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    // The honest entry, and the same one with a data descriptor (zeros in the local header).
    for (uint32_t flags : {0u, 8u}) {
        std::vector<uint8_t> b = rawArchive({{"ok", packed, 8, crc, pn, n, flags}});
        std::vector<ZipEntry> out;
        ASSERT_TRUE(zipReadMemory(b.data(), b.size(), out)) << flags;
        EXPECT_EQ(out.at(0).data, data);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QD_SANITIZED 1
#endif

TEST(ZipArchive, ZipBombAndLyingSizesAllocateNothing) {
#ifdef QD_SANITIZED
    GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
#endif
    // Each read runs in a child allowed 64 MiB of address space more than it has:
    // keeping the bomb's output, or trusting a declared 1 GiB, would fail there.
    const std::vector<uint8_t> bomb = zeroBomb(1024);
    std::vector<uint8_t> small(1000, 7);
    std::vector<uint8_t> packed = deflateRaw(small);
    const std::vector<uint8_t> archives[] = {
        rawArchive({{"a", bomb, 8, 0, uint32_t(bomb.size()), 1u << 30}}),
        rawArchive({{"a", packed, 8, crc32Of(small.data(), 1000), uint32_t(packed.size()), 1u << 30}}),
    };
    for (const auto& b : archives) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            unsigned long long vmKb = 0;
            if (FILE* f = fopen("/proc/self/status", "r")) {
                char line[256];
                while (fgets(line, sizeof line, f))
                    if (sscanf(line, "VmSize: %llu", &vmKb) == 1) break;
                fclose(f);
            }
            rlim_t cap = rlim_t(vmKb) * 1024 + (64ull << 20);
            rlimit lim{cap, cap};
            setrlimit(RLIMIT_AS, &lim);
            std::vector<ZipEntry> out;
            _exit(zipReadMemory(b.data(), b.size(), out) ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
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
