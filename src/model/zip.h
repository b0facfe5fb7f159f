// Minimal ZIP archives for project packages: written with stored (uncompressed)
// entries; read back stored or deflated, as other zip tools write them.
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

// Reads an archive of stored and deflated entries (data descriptors, directory
// entries and extra fields allowed); false for anything else (other methods,
// encryption, CRC or size mismatches, offsets outside the file). The archive and
// all it unpacks to are limited to 1 GiB each, and a deflated entry may expand at
// most 256 times (1 MiB at least); when one of these limits refuses the archive,
// `why` (if given) says which, otherwise it is left empty.
bool zipRead(const std::string& path, std::vector<ZipEntry>& out, std::string* why = nullptr);
bool zipReadMemory(const uint8_t* bytes, size_t size, std::vector<ZipEntry>& out, std::string* why = nullptr);

}  // namespace qd
