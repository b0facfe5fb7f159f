// Helpers of the effect tests: a test sine, a bus run sample by sample.
#pragma once
#include <cmath>
#include <vector>

#include "audio/fx.h"

namespace qdtest {

inline std::vector<float> sine(size_t n, float amp = 0.5f, double hz = 220.0) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = amp * float(std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    return v;
}

inline std::vector<float> run(qd::FxBus& bus, std::vector<float> in) {
    for (float& x : in) bus.processFrame(x);
    return in;
}

inline qd::FxBus busWith(std::vector<int> chain, qd::TrackFX fx = {}) {
    fx.chain = std::move(chain);
    qd::FxBus bus;
    bus.setFx(fx, 44100);
    return bus;
}

}  // namespace qdtest
