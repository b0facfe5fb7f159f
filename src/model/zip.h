// Minimal ZIP archives of stored (uncompressed) entries, used by project packages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

struct ZipEntry {
    std::string name;  // "/"-separated path inside the archive
    std::vector<uint8_t> data;
};

uint32_t crc32Of(const void* bytes, size_t length);

// Writes all entries, stored, into a temporary file beside `path` that replaces
// `path` only when complete. False on any failure (the old file is kept).
bool zipWrite(const std::string& path, const std::vector<ZipEntry>& entries);

// Reads a stored-only archive; false for anything else (compressed entries,
// CRC mismatches, sizes or offsets outside the file).
bool zipRead(const std::string& path, std::vector<ZipEntry>& out);
bool zipReadMemory(const uint8_t* bytes, size_t size, std::vector<ZipEntry>& out);

}  // namespace qd
