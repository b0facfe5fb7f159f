// Whole-file reading, and atomic writing. Files written for the user go to a temporary file beside the target and are
// renamed over it only when every byte is on disk, so a failed write never
// destroys the previous file.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

struct AtomicFile {
    std::string target;
    std::string tempPath;
    FILE* f = nullptr;
    bool failed = false;

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { abort(); }

    // Creates the temporary file in the target's folder.
    bool open(const std::string& path);
    // Writes all `n` bytes; remembers a short write.
    bool write(const void* data, size_t n);
    // Flushes, syncs and renames into place; false (and nothing replaced) on any error.
    bool commit();
    // Closes and removes the temporary file.
    void abort();
};

// Reads a regular file completely; false when it cannot be opened or read.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);
bool readFileText(const std::string& path, std::string& out);
// The same for files of at most `limit` bytes; *tooBig tells a larger file apart.
bool readFileBytesLimited(const std::string& path, std::vector<uint8_t>& out, uint64_t limit, bool* tooBig);

// Makes folder `path` and every missing folder above it, the new ones with
// permissions `mode`; true when `path` is a folder in the end.
bool makeFolders(const std::string& path, unsigned mode);

// Writes `n` bytes to `path` through a temporary file.
bool writeFileAtomic(const std::string& path, const void* data, size_t n);

}  // namespace qd
