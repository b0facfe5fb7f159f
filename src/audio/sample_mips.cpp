// The sample's small queries and its waveform pyramid.
#include <algorithm>

#include "model/project.h"

namespace qd {

namespace {
constexpr size_t kMipBlock = 128;
constexpr size_t kMaxMipLevels = 7;
}  // namespace

float Sample::durationSec() const {
    if (rate == 0 || data.empty()) return 0.0f;
    return float(double(data.size()) / double(rate));
}

void Sample::buildMips(Sample& s) {
    s.mips.clear();
    const size_t n = s.data.size();
    if (n == 0) return;
    std::vector<Peak> level0((n + kMipBlock - 1) / kMipBlock);
    for (size_t b = 0; b < level0.size(); ++b) {
        const float* p = s.data.data() + b * kMipBlock;
        const float* end = p + std::min(kMipBlock, n - b * kMipBlock);
        auto [lo, hi] = std::minmax_element(p, end);
        level0[b] = Peak{*lo, *hi};
    }
    s.mips.push_back(std::move(level0));
    while (s.mips.size() < kMaxMipLevels && s.mips.back().size() > 1) {
        const std::vector<Peak>& below = s.mips.back();
        std::vector<Peak> next((below.size() + 1) / 2);
        for (size_t i = 0; i < next.size(); ++i) {
            Peak p = below[2 * i];
            if (2 * i + 1 < below.size()) {
                p.min = std::min(p.min, below[2 * i + 1].min);
                p.max = std::max(p.max, below[2 * i + 1].max);
            }
            next[i] = p;
        }
        s.mips.push_back(std::move(next));
    }
}

int Sample::pickMip(float samplesPerPixel) const {
    if (mips.empty() || !(samplesPerPixel >= float(kMipBlock))) return 0;
    int k = 0;
    while (k + 1 < int(mips.size()) && double(kMipBlock) * double(1u << (k + 1)) <= double(samplesPerPixel)) ++k;
    return k;
}

}  // namespace qd
