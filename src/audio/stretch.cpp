#include "audio/stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace qd {

StretchKey stretchKeyOf(const Sample& s, const Clip& c) {
    StretchKey k;
    k.sampleId = s.id;
    k.data = s.data.data();
    const double rs = double(s.rate);
    const long frames = long(s.data.size());
    // The section and up to kStretchMargin frames of the sample either side: the
    // stretcher's window then sees the audio that goes on past a cut, and the
    // section's ends do not fade.
    k.from = std::clamp(long(std::floor(double(std::min(c.srcStart, c.srcEnd)) * rs)) - kStretchMargin, 0L, frames);
    k.to = std::clamp(long(std::ceil(double(std::max(c.srcStart, c.srcEnd)) * rs)) + kStretchMargin, k.from, frames);
    k.ratio = c.stretch;
    return k;
}

StretchedAudio stretchFrames(const Sample& s, const StretchKey& key) {
    using RB = RubberBand::RubberBandStretcher;
    StretchedAudio out;
    out.key = key;
    out.rate = s.rate;
    const long n = key.to - key.from;
    const int channels = s.stereo() ? 2 : 1;
    if (n <= 0 || s.rate == 0 || !(key.ratio > 0)) return out;
    const RB::Options options = RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionChannelsTogether;
    RB rb(s.rate, size_t(channels), options, double(key.ratio), 1.0);
    constexpr long kBlock = 16384;
    rb.setExpectedInputDuration(size_t(n));
    rb.setMaxProcessSize(size_t(kBlock));
    const float* in[2] = {s.data.data() + key.from, channels == 2 ? s.right.data() + key.from : nullptr};
    auto drain = [&] {
        for (int avail; (avail = rb.available()) > 0;) {
            const size_t old = out.data.size();
            out.data.resize(old + size_t(avail));
            if (channels == 2) out.right.resize(old + size_t(avail));
            float* dst[2] = {out.data.data() + old, channels == 2 ? out.right.data() + old : nullptr};
            rb.retrieve(dst, size_t(avail));
        }
    };
    const size_t expect = size_t(std::llround(double(n) * key.ratio));
    out.data.reserve(expect + 1024);
    if (channels == 2) out.right.reserve(expect + 1024);
    // Offline: one pass to study the whole section, one to stretch it.
    for (int studying = 1; studying >= 0; --studying)
        for (long at = 0; at < n; at += kBlock) {
            const long m = std::min(kBlock, n - at);
            const float* block[2] = {in[0] + at, in[1] ? in[1] + at : nullptr};
            if (studying) {
                rb.study(block, size_t(m), at + m >= n);
            } else {
                rb.process(block, size_t(m), at + m >= n);
                drain();
            }
        }
    drain();
    return out;
}

Clip stretchedClip(const Clip& c, const StretchedAudio& a) {
    Clip m = c;
    const double rs = double(a.rate), r = double(a.key.ratio);
    const double origin = double(a.key.from) / rs;
    m.srcStart = float((double(c.srcStart) - origin) * r);
    m.srcEnd = float((double(c.srcEnd) - origin) * r);
    return m;
}

}  // namespace qd
