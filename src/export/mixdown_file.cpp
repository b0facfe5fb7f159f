// A render written to a file: the renderer's blocks go straight into the writer
// for the chosen format, so the mix is never held whole.
#include <chrono>

#include "export/mixdown_file.h"

#include "export/encoders.h"
#include "export/mix_resample.h"

namespace qd {

namespace {

struct WriterSink : MixSink {
    const char* path;
    const MixdownOptions& options;
    char* msg;
    size_t msgSize;
    std::unique_ptr<MixWriter> writer;
    double seconds = 0;  // time spent in the writer

    WriterSink(const char* p, const MixdownOptions& o, char* m, size_t ms)
        : path(p), options(o), msg(m), msgSize(ms) {}

    bool begin(size_t totalFrames, int sampleRate) override {
        const auto t0 = std::chrono::steady_clock::now();
        writer = openMixWriter(path, totalFrames, sampleRate, options, msg, msgSize);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return writer != nullptr;
    }
    bool write(const float* left, const float* right, size_t frames) override {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = mixWriterWrite(*writer, left, right, frames, msg, msgSize);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok;
    }
    bool finish() {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = mixWriterFinish(*writer, msg, msgSize);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok;
    }
};

}  // namespace

bool renderMixdown(const AudioEngine& engine, const Project& project, const char* path,
                   const MixdownOptions& options, std::atomic<float>* progress, std::atomic<bool>* cancel, char* msg,
                   size_t msgSize, RenderTimes* times, int threads) {
    WriterSink sink(path, options, msg, msgSize);
    RenderControl control;
    control.progress = progress;
    control.cancel = cancel;
    control.threads = threads;
    control.times = times;
    bool ok = false;
    if (options.sampleRate > 0 && options.sampleRate != int(kPoolRate)) {
        // Rendered at the engine's rate, as it plays, then converted whole-band.
        MixdownOptions at44 = options;
        at44.sampleRate = int(kPoolRate);
        ResamplingSink resample(sink, options.sampleRate);
        ok = engine.renderMix(project, at44, resample, control, msg, msgSize) && resample.finish() && sink.finish();
    } else {
        ok = engine.renderMix(project, options, sink, control, msg, msgSize) && sink.finish();
    }
    if (times) times->encode = sink.seconds;
    if (ok && progress) progress->exchange(1.0f);
    return ok;
}

}  // namespace qd
