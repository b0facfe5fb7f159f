#include "model/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "model/byte_order.h"
#include "model/file_io.h"

namespace qd {

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint64_t kMaxEntrySize = 0x40000000;  // 1 GiB
// Limits on reading: the archive itself, everything it unpacks to, and how far one
// deflated entry may expand (beyond a small allowance for tiny entries).
constexpr uint64_t kMaxArchiveSize = 0x40000000;  // 1 GiB
constexpr uint64_t kMaxUnpacked = 0x40000000;     // 1 GiB
constexpr uint64_t kMaxRatio = 256;
constexpr uint64_t kRatioAllowance = 1 << 20;     // 1 MiB

struct CrcTable {
    uint32_t t[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
    }
};

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

}  // namespace

uint32_t crc32Of(const void* bytes, size_t length) {
    static const CrcTable table;  // built on first use
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = table.t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool zipWrite(const std::string& path, const std::vector<ZipEntry>& entries) {
    if (entries.size() >= 65536) return false;
    uint32_t dosTime = 0, dosDate = 0;
    std::time_t now = std::time(nullptr);
    std::tm lt;
    if (localtime_r(&now, &lt)) {
        dosTime = uint32_t(lt.tm_hour * 2048 + lt.tm_min * 32 + lt.tm_sec / 2);
        dosDate = uint32_t((lt.tm_year + 1900 - 1980) * 512 + (lt.tm_mon + 1) * 32 + lt.tm_mday);
    }

    AtomicFile out;
    if (!out.open(path)) return false;
    std::vector<uint32_t> crcs, offsets;
    uint64_t offset = 0;
    std::vector<uint8_t> h;
    for (const ZipEntry& e : entries) {
        if (e.name.size() >= 65536) return false;
        if (offset + 30 + e.name.size() + e.data.size() > 0xFFFFFFFFull) return false;
        uint32_t crc = crc32Of(e.data.data(), e.data.size());
        crcs.push_back(crc);
        offsets.push_back(uint32_t(offset));
        h.clear();
        putLe32(h, kLocalSig);
        putLe16(h, 20);
        putLe16(h, 0);
        putLe16(h, 0);
        putLe16(h, dosTime);
        putLe16(h, dosDate);
        putLe32(h, crc);
        putLe32(h, uint32_t(e.data.size()));
        putLe32(h, uint32_t(e.data.size()));
        putLe16(h, uint32_t(e.name.size()));
        putLe16(h, 0);
        if (!out.write(h.data(), h.size()) || !out.write(e.name.data(), e.name.size()) ||
            !out.write(e.data.data(), e.data.size()))
            return false;
        offset += 30 + e.name.size() + e.data.size();
    }
    uint64_t dirStart = offset;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        h.clear();
        putLe32(h, kCentralSig);
        putLe16(h, 20);
        putLe16(h, 20);
        putLe16(h, 0);
        putLe16(h, 0);
        putLe16(h, dosTime);
        putLe16(h, dosDate);
        putLe32(h, crcs[i]);
        putLe32(h, uint32_t(e.data.size()));
        putLe32(h, uint32_t(e.data.size()));
        putLe16(h, uint32_t(e.name.size()));
        putLe16(h, 0);
        putLe16(h, 0);
        putLe16(h, 0);
        putLe16(h, 0);
        putLe32(h, 0);
        putLe32(h, offsets[i]);
        if (!out.write(h.data(), h.size()) || !out.write(e.name.data(), e.name.size())) return false;
        offset += 46 + e.name.size();
    }
    if (offset > 0xFFFFFFFFull) return false;
    h.clear();
    putLe32(h, kEndSig);
    putLe16(h, 0);
    putLe16(h, 0);
    putLe16(h, uint32_t(entries.size()));
    putLe16(h, uint32_t(entries.size()));
    putLe32(h, uint32_t(offset - dirStart));
    putLe32(h, uint32_t(dirStart));
    putLe16(h, 0);
    if (!out.write(h.data(), h.size())) return false;
    return out.commit();
}

// First pass over a raw deflate stream: measures its output (stopping as soon as
// it passes `bound`) and its CRC without keeping it. False for a damaged or short stream.
static bool inflateMeasure(const uint8_t* in, uint64_t csize, uint64_t bound, uint64_t& total, uint32_t& crc) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = uInt(csize);
    uint8_t scratch[65536];
    total = 0;
    crc = uint32_t(::crc32(0, nullptr, 0));
    int rc = Z_OK;
    while (rc == Z_OK && total <= bound) {
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        rc = inflate(&zs, Z_NO_FLUSH);
        uInt got = uInt(sizeof scratch - zs.avail_out);
        crc = uint32_t(::crc32(crc, scratch, got));
        total += got;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END || total > bound;
}

// Second pass: inflates into `out`, whose size the first pass has proved.
static bool inflateInto(const uint8_t* in, uint64_t csize, std::vector<uint8_t>& out) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    uint8_t none = 0;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = uInt(csize);
    zs.next_out = out.empty() ? &none : out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    bool ok = rc == Z_STREAM_END && zs.total_out == out.size();
    inflateEnd(&zs);
    return ok;
}

// Inflates one deflated entry. The first pass only measures: the output must stay
// within the declared size, the ratio bound and what is left of the total, and match
// the CRC. Memory is allocated only then, once the data has proved its size, so a
// lying header or a zip bomb costs time but no memory.
static bool inflateEntry(const uint8_t* in, uint64_t csize, uint64_t usize, uint32_t wantCrc, uint64_t room,
                         std::vector<uint8_t>& out, std::string& why) {
    const uint64_t ratioBound = std::max<uint64_t>(kRatioAllowance, csize * kMaxRatio);
    const uint64_t bound = std::min({usize, ratioBound, room});
    uint64_t total = 0;
    uint32_t crc = 0;
    if (!inflateMeasure(in, csize, bound, total, crc)) return false;
    if (total > bound) {
        if (total > room) why = "it would unpack to more than 1 GiB";
        else if (total > ratioBound) why = "an entry expands more than 256 times (a zip bomb?)";
        return false;  // otherwise simply more data than the header declares
    }
    if (total != usize || crc != wantCrc) return false;
    out.resize(size_t(usize));
    return inflateInto(in, csize, out);
}

bool zipReadMemory(const uint8_t* b, size_t size, std::vector<ZipEntry>& out, std::string* whyOut) {
    out.clear();
    std::string why;
    auto fail = [&](const char* reason = nullptr) {
        if (whyOut) *whyOut = reason ? std::string(reason) : why;
        return false;
    };
    if (whyOut) whyOut->clear();
    if (size < 22) return fail();
    if (size > kMaxArchiveSize) return fail("the archive is larger than 1 GiB");
    // The end record nearest the end of the file, within the last 64 KiB.
    size_t lowest = size > 65536 ? size - 65536 : 0;
    size_t end = 0;
    bool found = false;
    for (size_t i = size - 22 + 1; i-- > lowest;) {
        if (get32(b + i) == kEndSig) {
            end = i;
            found = true;
            break;
        }
    }
    if (!found) return fail();
    uint32_t count = get16(b + end + 10);
    uint64_t dirSize = get32(b + end + 12);
    uint64_t dirOffset = get32(b + end + 16);
    if (dirOffset + dirSize > size) return fail();
    if (count == 0) return true;

    std::vector<ZipEntry> entries;
    uint64_t packed = 0, unpacked = 0;
    uint64_t p = dirOffset;
    for (uint32_t i = 0; i < count; ++i) {
        if (p + 46 > size || get32(b + p) != kCentralSig) return fail();
        // The central record is authoritative: with flag bit 3 (data descriptor) the
        // local header's CRC and sizes are zero and the real ones follow the data.
        const uint8_t* c = b + p;
        uint32_t method = get16(c + 10);
        uint32_t crc = get32(c + 16);
        uint64_t csize = get32(c + 20);
        uint64_t usize = get32(c + 24);
        uint32_t nameLen = get16(c + 28);
        uint64_t next = p + 46 + nameLen + get16(c + 30) + get16(c + 32);
        uint64_t local = get32(c + 42);
        if (next > size) return fail();
        if (method == 0 ? csize != usize : method != 8) return fail();
        if ((get16(c + 8) & 1) != 0) return fail();  // encrypted
        if (local + 30 > size || get32(b + local) != kLocalSig) return fail();
        if (usize > kMaxEntrySize || unpacked + usize > kMaxUnpacked)
            return fail("it would unpack to more than 1 GiB");
        const uint8_t* l = b + local;
        uint64_t dataStart = local + 30 + get16(l + 26) + get16(l + 28);
        if (dataStart + csize > size) return fail();
        // Entries do not overlap, so together their data cannot exceed the archive.
        packed += csize;
        if (packed > size) return fail();

        ZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(c + 46), nameLen);
        if (method == 0) {
            e.data.assign(b + dataStart, b + dataStart + csize);
        } else if (!inflateEntry(b + dataStart, csize, usize, crc, kMaxUnpacked - unpacked, e.data, why)) {
            return fail();
        }
        unpacked += e.data.size();
        uint32_t actual = crc32Of(e.data.data(), e.data.size());
        bool localHasCrc = (get16(l + 6) & 8) == 0;
        if (actual != crc || (localHasCrc && actual != get32(l + 14))) return fail();
        entries.push_back(std::move(e));
        p = next;
    }
    out.swap(entries);
    return true;
}

bool zipRead(const std::string& path, std::vector<ZipEntry>& out, std::string* why) {
    out.clear();
    if (why) why->clear();
    std::vector<uint8_t> bytes;
    bool tooBig = false;
    if (!readFileBytesLimited(path, bytes, kMaxArchiveSize, &tooBig) || bytes.empty()) {
        if (tooBig && why) *why = "the archive is larger than 1 GiB";
        return false;
    }
    return zipReadMemory(bytes.data(), bytes.size(), out, why);
}

}  // namespace qd
