// The sample's small queries and its waveform pyramid.
#include <algorithm>

#include "model/project.h"
#include "model/side_by_side.h"

namespace qd {

namespace {
constexpr size_t kMipBlock = 128;
constexpr size_t kMaxMipLevels = 7;

// Smallest and largest of p[0..m), m >= 1, in eight independent lanes that the
// compiler turns into vector min/max (a long sample has millions of blocks).
Peak blockPeak(const float* p, size_t m) {
    constexpr size_t kLanes = 8;
    float lo[kLanes], hi[kLanes];
    for (size_t l = 0; l < kLanes; ++l) lo[l] = hi[l] = p[0];
    size_t j = 0;
    for (; j + kLanes <= m; j += kLanes)
        for (size_t l = 0; l < kLanes; ++l) {
            const float v = p[j + l];
            lo[l] = v < lo[l] ? v : lo[l];
            hi[l] = hi[l] < v ? v : hi[l];
        }
    for (; j < m; ++j) {
        lo[0] = p[j] < lo[0] ? p[j] : lo[0];
        hi[0] = hi[0] < p[j] ? p[j] : hi[0];
    }
    Peak r{lo[0], hi[0]};
    for (size_t l = 1; l < kLanes; ++l) {
        r.min = lo[l] < r.min ? lo[l] : r.min;
        r.max = r.max < hi[l] ? hi[l] : r.max;
    }
    return r;
}
}  // namespace

float Sample::durationSec() const {
    if (rate == 0 || data.empty()) return 0.0f;
    return float(double(data.size()) / double(rate));
}

namespace {
std::vector<std::vector<Peak>> pyramidOf(const std::vector<float>& data) {
    std::vector<std::vector<Peak>> mips;
    const size_t n = data.size();
    if (n == 0) return mips;
    std::vector<Peak> level0((n + kMipBlock - 1) / kMipBlock);
    for (size_t b = 0; b < level0.size(); ++b) {
        const float* p = data.data() + b * kMipBlock;
        const size_t m = std::min(kMipBlock, n - b * kMipBlock);
        level0[b] = blockPeak(p, m);
    }
    mips.push_back(std::move(level0));
    while (mips.size() < kMaxMipLevels && mips.back().size() > 1) {
        const std::vector<Peak>& below = mips.back();
        std::vector<Peak> next((below.size() + 1) / 2);
        for (size_t i = 0; i < next.size(); ++i) {
            Peak p = below[2 * i];
            if (2 * i + 1 < below.size()) {
                p.min = std::min(p.min, below[2 * i + 1].min);
                p.max = std::max(p.max, below[2 * i + 1].max);
            }
            next[i] = p;
        }
        mips.push_back(std::move(next));
    }
    return mips;
}
}  // namespace

void Sample::buildMips(Sample& s) {
    // A long stereo sample builds its right channel's pyramid on a second thread.
    constexpr size_t kWorthAThread = size_t(1) << 20;
    sideBySide(s.right.size() >= kWorthAThread, [&s] { s.mips = pyramidOf(s.data); },
               [&s] { s.mipsRight = pyramidOf(s.right); });
}

int Sample::pickMip(float samplesPerPixel) const {
    if (mips.empty() || !(samplesPerPixel >= float(kMipBlock))) return 0;
    int k = 0;
    while (k + 1 < int(mips.size()) && double(kMipBlock) * double(1u << (k + 1)) <= double(samplesPerPixel)) ++k;
    return k;
}

}  // namespace qd
