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
    for (size_t i = 2000; i < end; ++i) sum += double(s.data[i]) * double(s.data[i]);
    return float(std::sqrt(sum / double(end - 2000)));
}

}  // namespace qd
