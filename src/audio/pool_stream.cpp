#include "audio/pool_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qd {

void reserveHuge(std::vector<float>& v, size_t n) {
    v.reserve(n);
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t b = (uintptr_t(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t e = uintptr_t(v.data() + v.capacity()) & ~(kHuge - 1);
    if (e > b + kHuge) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

std::vector<float> resampleToPool(const std::vector<float>& x, unsigned nativeRate) {
    const double r = double(nativeRate) / double(kPoolRate);
    std::vector<float> y(size_t(std::floor(double(x.size()) / r)));
    double p = 0;
    for (size_t k = 0; k < y.size(); ++k, p += r) {
        // The value at source position p: interpolated, the last sample held, 0 past the end.
        const size_t i = size_t(p);
        if (i >= x.size()) continue;
        if (i + 1 == x.size()) {
            y[k] = x[i];
            continue;
        }
        const float f = float(p - double(i));
        y[k] = x[i] + (x[i + 1] - x[i]) * f;
    }
    return y;
}

PoolStream::PoolStream(unsigned nativeRate, bool keepRate, size_t maxBlock)
    : copy(keepRate || nativeRate == kPoolRate),
      step(double(nativeRate) / double(kPoolRate)),
      window(maxBlock + 1, 0.0f) {}

size_t PoolStream::lengthFor(long long frames) const {
    if (frames <= 0) return 0;
    return copy ? size_t(frames) : size_t(std::floor(double(frames) / step));
}

namespace {

// Positions accumulate one step at a time (p += step, rounded each time). While the
// exact sum p + step stays inside p's binade [2^(e-1), 2^e), it rounds to that
// binade's grid, so every step adds the same d = round(step) (unless step lies
// exactly halfway between two grid points, where ties go to even and depend on p),
// and p + j*d is exact: j steps can be taken at once. Returns how many steps from
// p keep that true and stay short of `limit` (two to spare for rounding in this
// estimate), and d; 0 when the next step must be taken alone.
long long evenSteps(double p, double step, double limit, double& d) {
    if (!(p > 0)) return 0;
    int e = 0;
    std::frexp(p, &e);
    const double q = step / std::ldexp(1.0, e - 53);  // step in units of the grid
    if (q - std::floor(q) == 0.5) return 0;
    d = (p + step) - p;
    const double room = std::min((std::ldexp(1.0, e) - step - p) / d, (limit - p) / d) - 2;
    return room >= 1 ? (long long)room : 0;
}

}  // namespace

void PoolStream::startAt(long long from) {
    first = from;
    if (copy) {
        next = from;
        return;
    }
    // The positions of one pass, so that a stretch lands on the very same ones,
    // without taking millions of steps one by one.
    const double target = double(from);
    while (pos < target) {
        double d = 0;
        if (const long long j = evenSteps(pos, step, target, d)) {
            pos += double(j) * d;
            next += j;
        } else {
            pos += step;
            ++next;
        }
    }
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

float* PoolStream::slot(size_t m) {
    if (m + 1 > window.size()) window.resize(m + 1);
    return window.data() + 1;
}

void PoolStream::put(size_t m) {
    if (m == 0) return;
    float* w = window.data();
    // A float file may hold NaN, infinities or absurd levels; none may reach the mix.
    for (size_t j = 1; j <= m; ++j) w[j] = std::isfinite(w[j]) ? std::clamp(w[j], -16.0f, 16.0f) : 0.0f;
    size_t can = 0;
    if (copy) {
        float* o = outRoom(m, can);
        std::copy(w + 1, w + 1 + can, o);
        wrote += can;
        next += (long long)can;
    } else {
        // w[0] is source frame `base`, the frame before this block (unused before the first).
        const long long base = first + taken - 1;
        const double end = double(base + (long long)m);  // outputs whose both neighbours are here
        if (pos < end) {
            float* o = outRoom(size_t((end - pos) / step) + 2, can);
            size_t c = 0;
            for (; c < can && pos < end; ++c, pos += step) {
                const long long i = (long long)pos;
                const float* x = w + (i - base);
                const float f = float(pos - double(i));
                o[c] = x[0] + (x[1] - x[0]) * f;
            }
            wrote += c;
            next += (long long)c;
        }
    }
    w[0] = w[m];
    taken += (long long)m;
}

void PoolStream::finish() {
    const long long n = first + taken;
    const long long len = (long long)lengthFor(n);
    if (!copy && taken > 0) {
        // What is left lies at or past the last frame: the last frame held, then silence.
        const float lastFrame = window[0];
        while (next < len) {
            size_t can = 0;
            float* o = outRoom(1, can);
            if (can == 0) break;
            *o = (long long)pos >= n ? 0.0f : lastFrame;
            ++wrote, ++next;
            pos += step;
        }
    }
    if (next > len) {  // outputs past the end that had both neighbours
        wrote -= size_t(std::min<long long>(next - len, (long long)wrote));
        next = len;
    }
    if (grow) grow->resize(wrote);
}

}  // namespace qd
