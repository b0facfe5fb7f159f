// Shared helpers of the export tests: a private folder, file reading, test signals.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qdtest {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vandrel-export-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of everything in the folder (to catch left-over temporary files).
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename());
        return out;
    }
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)b.data(), (std::streamsize)b.size());
}

inline bool contains(const std::vector<uint8_t>& hay, const std::string& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

inline std::vector<float> sine(double hz, float amp, int rate, size_t n) {
    std::vector<float> s(n);
    for (size_t k = 0; k < n; ++k) s[k] = (float)(std::sin(2 * M_PI * hz * (double)k / rate) * amp);
    return s;
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t p) {
    return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | (uint32_t)b[p + 3] << 24;
}

}  // namespace qdtest

namespace qdtest {
inline uint32_t rd32be(const std::vector<uint8_t>& b, size_t p) {
    return (uint32_t)b[p] << 24 | (uint32_t)b[p + 1] << 16 | (uint32_t)b[p + 2] << 8 | b[p + 3];
}
}  // namespace qdtest
