#include "audio/stretch_cache.h"

#include <algorithm>
#include <functional>

namespace qd {

StretchCache::~StretchCache() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

size_t StretchCache::KeyHash::operator()(const StretchKey& k) const {
    size_t h = std::hash<const void*>()(k.data);
    h = h * 31 + std::hash<long>()(k.from);
    h = h * 31 + std::hash<long>()(k.to);
    h = h * 31 + std::hash<float>()(k.ratio);
    return h * 31 + size_t(k.sampleId);
}

StretchedPtr StretchCache::lookup(const Sample& s, const Clip& c) {
    const StretchKey key = stretchKeyOf(s, c);
    std::lock_guard<std::mutex> lock(m_);
    if (auto it = made_.find(key); it != made_.end()) {
        it->second.used = ++tick_;
        lastOfClip_[c.id] = key;
        return it->second.audio;
    }
    if (std::find(queued_.begin(), queued_.end(), key) == queued_.end()) {
        Job job;
        job.key = key;
        job.clipId = c.id;
        // Only the section is copied, into a sample of the same shape that the key reads from 0.
        job.section.id = s.id;
        job.section.rate = s.rate;
        job.section.data.assign(s.data.begin() + key.from, s.data.begin() + key.to);
        if (s.stereo()) job.section.right.assign(s.right.begin() + key.from, s.right.begin() + key.to);
        queue_.push_back(std::move(job));
        queued_.push_back(key);
        if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
        wake_.notify_one();
    }
    auto last = lastOfClip_.find(c.id);
    if (last == lastOfClip_.end()) return nullptr;
    auto it = made_.find(last->second);
    if (it == made_.end()) return nullptr;
    it->second.used = ++tick_;
    return it->second.audio;
}

void StretchCache::work() {
    std::unique_lock<std::mutex> lock(m_);
    while (true) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        StretchKey local = job.key;
        local.from = 0;
        local.to = job.key.to - job.key.from;
        auto audio = std::make_shared<StretchedAudio>(stretchFrames(job.section, local));
        audio->key = job.key;  // the frames it was made of, as the clips name them
        lock.lock();
        made_[job.key] = Entry{std::move(audio), ++tick_};  // the cache's alone: trim may count it
        lastOfClip_[job.clipId] = job.key;
        queued_.erase(std::find(queued_.begin(), queued_.end(), job.key));
        trim();
        generation_.fetch_add(1, std::memory_order_release);
        if (queued_.empty()) idle_.notify_all();
    }
}

void StretchCache::trim() {
    size_t total = 0;
    for (const auto& [k, e] : made_)
        if (e.audio.use_count() == 1) total += e.audio->bytes();
    while (total > budget_) {
        auto oldest = made_.end();
        for (auto it = made_.begin(); it != made_.end(); ++it)
            if (it->second.audio.use_count() == 1 && (oldest == made_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == made_.end()) break;
        total -= oldest->second.audio->bytes();
        made_.erase(oldest);
    }
}

bool StretchCache::busy() const {
    std::lock_guard<std::mutex> lock(m_);
    return !queued_.empty();
}

void StretchCache::waitIdle() {
    std::unique_lock<std::mutex> lock(m_);
    idle_.wait(lock, [&] { return queued_.empty(); });
}

size_t StretchCache::bytes() const {
    std::lock_guard<std::mutex> lock(m_);
    size_t total = 0;
    for (const auto& [k, e] : made_) total += e.audio->bytes();
    return total;
}

}  // namespace qd
