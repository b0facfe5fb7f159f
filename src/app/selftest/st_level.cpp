// Self-test helper: the level of a decoded file.
#include <cmath>

#include "app/selftest/selftest.h"
#include "audio/sample_loader.h"

namespace qd {

float selfTestLevel(const std::string& path) {
    Sample s;
    char err[256];
    if (!loadAudioFile(path.c_str(), s, err, sizeof err)) return 0.0f;
    const size_t n = s.data.size();
    if (n <= 2000) return 0.0f;
    const size_t end = n > 30000 ? 30000 : n;
    double sum = 0;
    // One value per frame: the mean of the channels.
    for (size_t i = 2000; i < end; ++i) {
        const double v = s.stereo() ? (double(s.data[i]) + double(s.right[i])) / 2 : double(s.data[i]);
        sum += v * v;
    }
    return float(std::sqrt(sum / double(end - 2000)));
}

}  // namespace qd
