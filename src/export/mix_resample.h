// Exports at other rates than the engine's: the mix is rendered at 44100 Hz, the
// very samples playback hears, and converted with libsoxr on its way to the writer.
#pragma once
#include <cstddef>
#include <vector>

#include "audio/engine.h"
#include "audio/pool_stream.h"

namespace qd {

// A sink taking the 44100 Hz mix block by block and handing `inner` the same mix at
// `rate` (floor(frames * rate / 44100) frames, the filter's delay taken out), both
// channels through one two-channel resampler.
struct ResamplingSink : MixSink {
    MixSink& inner;
    int rate;
    std::unique_ptr<soxr, SoxrCloser> resampler;
    std::vector<float> in, out;  // interleaved
    std::vector<float> outL, outR;
    size_t total = 0, sent = 0;
    bool failed = false;

    ResamplingSink(MixSink& to, int outRate) : inner(to), rate(outRate) {}
    bool begin(size_t totalFrames, int sampleRate) override;
    bool write(const float* left, const float* right, size_t frames) override;
    // The filter's last outputs (zeros up to the announced length); false if the
    // inner sink refused a block.
    bool finish();

  private:
    bool forward(size_t made);
};

}  // namespace qd
