// Stretched audio for playback, made on a worker thread so that an edit never
// waits for it: the plan asks for each stretched clip's audio; one that is not
// made yet is queued, and the clip plays its previous stretch (mapped to its new
// length) or, having none, its sample unstretched, until the worker is done and
// the transport hands the audio thread a new plan (generation() changes).
// The worker makes the same audio as the offline render (stretchFrames).
//
// Memory: the cache keeps at most `budget` bytes of stretched audio beyond what
// the plans in use hold (kStretchBudgetBytes, 256 MiB: about 12 minutes of stereo
// 44.1 kHz audio), dropping the least recently asked-for first; plus one earlier
// stretch per clip while its new one is being made.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/stretch.h"

namespace qd {

inline constexpr size_t kStretchBudgetBytes = size_t(256) << 20;

class StretchCache {
public:
    explicit StretchCache(size_t budget = kStretchBudgetBytes) : budget_(budget) {}
    ~StretchCache();
    StretchCache(const StretchCache&) = delete;
    StretchCache& operator=(const StretchCache&) = delete;

    // The clip's stretch when it is made; otherwise queues it (once) and returns
    // the clip's last stretch made, or null. Called from the GUI thread.
    StretchedPtr lookup(const Sample& s, const Clip& c);
    // Changes whenever a stretch is finished.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // True while stretches are queued or being made.
    bool busy() const;
    // Waits until nothing is queued or being made (tests and benchmarks).
    void waitIdle();
    // Bytes of stretched audio the cache keeps.
    size_t bytes() const;

private:
    struct Job {
        StretchKey key;
        int clipId = 0;
        Sample section;  // the key's frames, copied: the project may drop the sample meanwhile
    };
    struct Entry {
        StretchedPtr audio;
        uint64_t used = 0;
    };
    struct KeyHash {
        size_t operator()(const StretchKey& k) const;
    };
    void work();
    void trim();  // under the lock

    size_t budget_;
    mutable std::mutex m_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    std::vector<StretchKey> queued_;  // keys queued or being made
    std::unordered_map<StretchKey, Entry, KeyHash> made_;
    std::unordered_map<int, StretchKey> lastOfClip_;  // each clip's last stretch made
    uint64_t tick_ = 0;
    bool stop_ = false;
    std::atomic<uint64_t> generation_{0};
    std::thread thread_;  // started by the first job
};

}  // namespace qd
