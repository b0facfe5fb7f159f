#include "export/mix_resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace qd {

bool ResamplingSink::begin(size_t totalFrames, int sampleRate) {
    total = size_t(std::floor(double(totalFrames) * double(rate) / double(sampleRate)));
    // Very high quality: 28-bit precision, so that nothing it adds shows even in a
    // 24-bit file; the mix is small beside the render that makes it.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t e = nullptr;
    resampler.reset(soxr_create(double(sampleRate), double(rate), 2, &e, &io, &q, &rt));
    if (e || !resampler) return false;
    return inner.begin(total, rate);
}

bool ResamplingSink::forward(size_t made) {
    const size_t n = std::min(made, total - sent);
    if (n > 0) {
        outL.resize(n);
        outR.resize(n);
        for (size_t k = 0; k < n; ++k) outL[k] = out[2 * k], outR[k] = out[2 * k + 1];
        if (!inner.write(outL.data(), outR.data(), n)) failed = true;
    }
    sent += n;
    return !failed;
}

bool ResamplingSink::write(const float* left, const float* right, size_t frames) {
    in.resize(2 * frames);
    for (size_t k = 0; k < frames; ++k) in[2 * k] = left[k], in[2 * k + 1] = right[k];
    size_t at = 0;
    while (at < frames && !failed) {
        const size_t cap = size_t(double(frames - at) * double(rate) / 44100.0) + 1024;
        if (out.size() < 2 * cap) out.resize(2 * cap);
        size_t used = 0, made = 0;
        if (soxr_process(resampler.get(), in.data() + 2 * at, frames - at, &used, out.data(), out.size() / 2, &made))
            return false;
        if (!forward(made)) return false;
        at += used;
        if (used == 0 && made == 0) break;
    }
    return !failed;
}

bool ResamplingSink::finish() {
    if (!resampler) return false;
    if (out.size() < 8192) out.resize(8192);
    while (sent < total && !failed) {
        size_t made = 0;
        if (soxr_process(resampler.get(), nullptr, 0, nullptr, out.data(), out.size() / 2, &made) || made == 0) break;
        forward(made);
    }
    while (sent < total && !failed) {
        const size_t n = std::min<size_t>(out.size() / 2, total - sent);
        std::fill(out.begin(), out.begin() + long(2 * n), 0.0f);
        forward(n);
    }
    return !failed;
}

}  // namespace qd
