// Which song frame the listener hears at a given moment, from the last block
// the output device asked for: the callback stamps the song frame its block
// ended at and when it was asked; any thread turns a time of its own into the
// frame heard then (a seqlock: the callback never waits).
//
// A callback runs late now and then (the scheduler, a busy machine), never
// early, so the moment a block is stamped with is not when the callback ran but
// when a device keeping its pace would have asked for it: the earliest reckoning
// of the last kWindow blocks (about a third of a second at 256 frames). Only
// recent blocks count, because the pace itself moves: a device fills its buffer
// in a burst when it starts, and loses time when it runs dry.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace qd {

struct OutputStamp {
    static constexpr int kWindow = 64;
    std::atomic<uint32_t> version{0};  // odd while a stamp is being written
    std::atomic<long> endFrame{0};
    std::atomic<int> frames{0};
    std::atomic<double> at{0};  // steady seconds (CLOCK_MONOTONIC) at which the block was due
    // The callback's own: frames asked for since the first block, blocks, and
    // for the last kWindow blocks when the device's first frame was due if each
    // had been asked for on time.
    long played = 0;
    long blocks = 0;
    double onTimes[kWindow] = {};

    // The output callback: its block of `n` frames ended at song frame `end`,
    // asked for at `t` (the device runs at `rate`).
    void stamp(long end, int n, double t, int rate) {
        onTimes[blocks % kWindow] = t - double(played) / rate;
        ++blocks;
        double zero = onTimes[0];
        for (long i = 1; i < std::min<long>(blocks, kWindow); ++i) zero = std::min(zero, onTimes[i]);
        const double due = zero + double(played) / rate;
        played += n;
        const uint32_t v = version.load(std::memory_order_relaxed);
        version.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        endFrame.store(end, std::memory_order_relaxed);
        frames.store(n, std::memory_order_relaxed);
        at.store(due, std::memory_order_relaxed);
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
