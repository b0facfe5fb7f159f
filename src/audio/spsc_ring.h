// A fixed-size single-producer single-consumer queue: one thread pushes, one
// pops, neither waits nor allocates.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>

namespace qd {

template <class T, size_t N>
struct SpscRing {
    static_assert((N & (N - 1)) == 0, "a power of two");
    std::array<T, N> items{};
    std::atomic<size_t> head{0};  // next to pop
    std::atomic<size_t> tail{0};  // next to push

    bool push(const T& v) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t - head.load(std::memory_order_acquire) == N) return false;
        items[t % N] = v;
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
    bool pop(T& out) {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return false;
        out = items[h % N];
        head.store(h + 1, std::memory_order_release);
        return true;
    }
    // The next item without taking it.
    bool peek(T& out) const {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return false;
        out = items[h % N];
        return true;
    }
    bool full() const { return tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire) == N; }
};

}  // namespace qd
