#include "audio/pool_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <soxr.h>

#include "model/side_by_side.h"

namespace qd {

void reserveHuge(std::vector<float>& v, size_t n) {
    v.reserve(n);
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t b = (uintptr_t(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t e = uintptr_t(v.data() + v.capacity()) & ~(kHuge - 1);
    if (e > b + kHuge) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

void SoxrCloser::operator()(soxr* s) const { soxr_delete(s); }

std::vector<float> resampleToPool(const std::vector<float>& x, unsigned nativeRate) {
    std::vector<float> y;
    PoolStream s(nativeRate, false, std::max<size_t>(1, x.size()));
    s.writeInto(y);
    if (!x.empty()) {
        std::copy(x.begin(), x.end(), s.slot(x.size()));
        s.put(x.size());
    }
    s.finish();
    return y;
}

PoolStream::PoolStream(unsigned nativeRate, bool keepRate, size_t maxBlock)
    : copy(keepRate || nativeRate == kPoolRate),
      step(double(nativeRate) / double(kPoolRate)),
      window(maxBlock + 1, 0.0f) {
    if (copy) return;
    // High quality (20-bit precision in single-precision arithmetic): every product
    // it leaves is far below the 16- and 24-bit floors of what gets imported.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t e = nullptr;
    resampler.reset(soxr_create(double(nativeRate), double(kPoolRate), 1, &e, &io, &q, &rt));
    if (e || !resampler) throw std::runtime_error("resampler");
}

size_t PoolStream::lengthFor(long long frames) const {
    if (frames <= 0) return 0;
    return copy ? size_t(frames) : size_t(std::floor(double(frames) / step));
}

void PoolStream::startAt(long long from) {
    first = from;
    next = copy ? from : 0;
}

void PoolStream::writeInto(std::vector<float>& v) {
    grow = &v;
    dst = v.data();
    room = v.size();
    wrote = v.size();
}

void PoolStream::writeInto(float* range, size_t size) {
    grow = nullptr;
    dst = range;
    room = size;
    wrote = 0;
}

float* PoolStream::outRoom(size_t n, size_t& got) {
    if (grow && wrote + n > room) {
        if (wrote + n > grow->capacity()) reserveHuge(*grow, std::max(wrote + n, grow->capacity() * 2));
        grow->resize(wrote + n);
        dst = grow->data();
        room = grow->size();
    }
    got = std::min(n, room - wrote);
    return dst + wrote;
}

void PoolStream::emit(const float* v, size_t n) {
    size_t can = 0;
    float* o = outRoom(n, can);
    std::copy(v, v + can, o);
    wrote += can;
    next += (long long)can;
}

float* PoolStream::slot(size_t m) {
    if (m + 1 > window.size()) window.resize(m + 1);
    return window.data() + 1;
}

void PoolStream::put(size_t m) {
    if (m == 0) return;
    float* w = window.data() + 1;
    // A float file may hold NaN, infinities or absurd levels; none may reach the mix.
    for (size_t j = 0; j < m; ++j) w[j] = std::isfinite(w[j]) ? std::clamp(w[j], -16.0f, 16.0f) : 0.0f;
    taken += (long long)m;
    if (copy) {
        emit(w, m);
        return;
    }
    // The resampler keeps what its filter still needs; it takes the whole block when
    // its output has room for all that block can produce.
    size_t in = 0;
    while (in < m) {
        const size_t left = m - in;
        const size_t cap = size_t(double(left) / step) + 1024;
        // Straight into a growing vector (no copy through a buffer), else through `out`.
        size_t room = 0;
        float* o = nullptr;
        if (grow) {
            o = outRoom(cap, room);
        } else {
            if (out.size() < cap) out.resize(cap);
            o = out.data();
            room = out.size();
        }
        size_t used = 0, made = 0;
        if (soxr_process(resampler.get(), w + in, left, &used, o, room, &made)) break;
        if (grow) {
            wrote += made;
            next += (long long)made;
        } else {
            emit(o, made);
        }
        in += used;
        if (used == 0 && made == 0) break;
    }
}

void putPair(PoolStream& s, PoolStream* sr, size_t m) {
    // A 64k-frame block takes a few milliseconds to resample; a thread costs tens of microseconds.
    constexpr size_t kWorthAThread = 8192;
    sideBySide(sr && !s.copy && !sr->copy && m >= kWorthAThread, [&] { s.put(m); }, [&] {
        if (sr) sr->put(m);
    });
}

void PoolStream::finish() {
    const long long len = (long long)lengthFor(first + taken);
    if (resampler && taken > 0) {
        // Drains the filter: the outputs of the last frames, then its tail.
        if (out.size() < 4096) out.resize(4096);
        for (;;) {
            size_t made = 0;
            if (soxr_process(resampler.get(), nullptr, 0, nullptr, out.data(), out.size(), &made) || made == 0) break;
            emit(out.data(), std::min<size_t>(made, size_t(std::max<long long>(0, len - next))));
            if (next >= len) break;
        }
        static const float kZeros[256] = {};
        while (next < len) {
            const size_t before = wrote;
            emit(kZeros, std::min<size_t>(256, size_t(len - next)));
            if (wrote == before) break;
        }
    }
    if (next > len) {  // outputs past the end
        wrote -= size_t(std::min<long long>(next - len, (long long)wrote));
        next = len;
    }
    if (grow) grow->resize(wrote);
}

}  // namespace qd
