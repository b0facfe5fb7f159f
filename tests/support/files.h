// Files for tests: a private temporary folder, whole-file reads and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {

// A private folder under the system's temporary folder, removed with everything
// in it by the destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of everything in the folder (to catch left-over temporary files).
    std::vector<std::string> entries() const;
};

std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool writeText(const std::string& path, const std::string& text);

}  // namespace qdtest
