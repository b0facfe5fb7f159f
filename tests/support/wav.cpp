#include "support/wav.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace qdtest {

namespace {
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putTag(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}
}  // namespace

std::vector<uint8_t> wavBytes(const WavSpec& s, const std::vector<float>& x) {
    const uint32_t bytesPer = s.bits / 8;
    const uint32_t dataBytes = uint32_t(x.size()) * bytesPer;
    const uint32_t fmtBytes = s.extensible ? 40 : 16;
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    put32(b, 4 + 8 + fmtBytes + 8 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, fmtBytes);
    const uint16_t tag = s.isFloat ? 3 : 1;
    put16(b, s.extensible ? 0xFFFE : tag);
    put16(b, s.channels);
    put32(b, s.rate);
    put32(b, s.rate * s.channels * bytesPer);
    put16(b, uint16_t(s.channels * bytesPer));
    put16(b, s.bits);
    if (s.extensible) {
        put16(b, 22);
        put16(b, s.bits);
        put32(b, s.channels == 6 ? 0x3F : 0);  // FL FR FC LFE BL BR
        // sub-format GUID: the format tag followed by the fixed tail
        static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        put16(b, tag);
        b.insert(b.end(), kTail, kTail + 14);
    }
    putTag(b, "data");
    put32(b, dataBytes);
    for (float v : x) {
        if (s.isFloat) {
            uint32_t u;
            static_assert(sizeof u == sizeof v);
            std::memcpy(&u, &v, 4);
            put32(b, u);
            continue;
        }
        double c = std::max(-1.0, std::min(1.0, double(v)));
        int32_t q = int32_t(std::lround(c * ((1 << (s.bits - 1)) - 1)));
        for (uint32_t i = 0; i < bytesPer; ++i) b.push_back(uint8_t(uint32_t(q) >> (8 * i)));
    }
    return b;
}

bool writeWav(const std::string& path, const WavSpec& layout, const std::vector<float>& interleaved) {
    return writeFile(path, wavBytes(layout, interleaved));
}

std::vector<float> sineFrames(double hz, uint32_t rate, size_t frames, int channels, float amp) {
    std::vector<float> x(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        float v = amp * float(std::sin(2.0 * M_PI * hz * double(i) / double(rate)));
        for (int c = 0; c < channels; ++c) x[i * size_t(channels) + size_t(c)] = v;
    }
    return x;
}

int crossings(const std::vector<float>& x) {
    int n = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] <= 0 && x[i] > 0) ++n;
    return n;
}

bool writeToneWav(const std::string& path, double hz, double seconds, uint32_t rate, float amp) {
    return writeWav(path, WavSpec{rate, 1, 16, false, false}, sineFrames(hz, rate, size_t(seconds * rate + 0.5), 1, amp));
}

}  // namespace qdtest
