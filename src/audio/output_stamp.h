// Which song frame the listener hears at a given moment, from the last block
// the output device asked for: the callback stamps the song frame its block
// ended at and when it was asked; any thread turns a time of its own into the
// frame heard then (a seqlock: the callback never waits).
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>

namespace qd {

struct OutputStamp {
    std::atomic<uint32_t> version{0};  // odd while a stamp is being written
    std::atomic<long> endFrame{0};
    std::atomic<int> frames{0};
    std::atomic<double> at{0};  // steady seconds (CLOCK_MONOTONIC)

    // The output callback: its block of `n` frames ended at song frame `end`, asked for at `t`.
    void stamp(long end, int n, double t) {
        const uint32_t v = version.load(std::memory_order_relaxed);
        version.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        endFrame.store(end, std::memory_order_relaxed);
        frames.store(n, std::memory_order_relaxed);
        at.store(t, std::memory_order_relaxed);
        version.store(v + 2, std::memory_order_release);
    }
    // The song frame heard at time `t`: a block is heard `latency` frames after
    // it was asked for. False before the first stamp.
    bool heardAt(double t, int rate, long latency, long& frame) const {
        for (;;) {
            const uint32_t v = version.load(std::memory_order_acquire);
            if (v == 0) return false;
            if (v & 1) continue;
            const long end = endFrame.load(std::memory_order_relaxed);
            const int n = frames.load(std::memory_order_relaxed);
            const double when = at.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (version.load(std::memory_order_relaxed) != v) continue;
            frame = end - n - latency + std::lround((t - when) * rate);
            return true;
        }
    }
};

}  // namespace qd
