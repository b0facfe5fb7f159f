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
    resampler.reset(soxr_create(double(sampleRate), double(rate), 1, &e, &io, &q, &rt));
    if (e || !resampler) return false;
    return inner.begin(total, rate);
}

bool ResamplingSink::forward(size_t made) {
    const size_t n = std::min(made, total - sent);
    if (n > 0 && !inner.write(out.data(), n)) failed = true;
    sent += n;
    return !failed;
}

bool ResamplingSink::write(const float* mix, size_t frames) {
    size_t in = 0;
    while (in < frames && !failed) {
        const size_t cap = size_t(double(frames - in) * double(rate) / 44100.0) + 1024;
        if (out.size() < cap) out.resize(cap);
        size_t used = 0, made = 0;
        if (soxr_process(resampler.get(), mix + in, frames - in, &used, out.data(), out.size(), &made)) return false;
        if (!forward(made)) return false;
        in += used;
        if (used == 0 && made == 0) break;
    }
    return !failed;
}

bool ResamplingSink::finish() {
    if (!resampler) return false;
    if (out.size() < 4096) out.resize(4096);
    while (sent < total && !failed) {
        size_t made = 0;
        if (soxr_process(resampler.get(), nullptr, 0, nullptr, out.data(), out.size(), &made) || made == 0) break;
        forward(made);
    }
    while (sent < total && !failed) {
        const size_t n = std::min<size_t>(out.size(), total - sent);
        std::fill(out.begin(), out.begin() + long(n), 0.0f);
        forward(n);
    }
    return !failed;
}

}  // namespace qd
