// Real-time mixer. This is the interface the application uses; the voices and
// the device arrive with the mixer itself.
#pragma once
#include <atomic>
#include <map>
#include <mutex>

#include "model/project.h"

namespace qd {

struct AudioEngine {
    std::atomic<float> peak{0.0f};
    bool deviceStarted = false;
    bool silent = true;
    std::mutex mutex;
    std::atomic<float> masterGain{0.9f};

    bool init() { silent = true; return false; }
    void shutdown() { deviceStarted = false; silent = true; }
    void stopAll() {}
    void setTrackGains(const std::map<int, float>&) {}
    void setTrackFxs(const std::map<int, TrackFX>&) {}
};

}  // namespace qd
