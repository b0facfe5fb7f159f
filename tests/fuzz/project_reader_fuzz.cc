// Fuzzes the project reader on text in memory, then writes and re-reads the result,
// and renders what it read. Checks the id rules the rest of the program relies on,
// and that the render stays within full scale, finite and as long as it announced.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audio/engine.h"
#include "model/project_file.h"

using namespace qd;

static void checkIds(const Project& p) {
    auto ok = [&](int id) { return id >= 1 && id < p.nextId; };
    if (p.nextId < 1) std::abort();
    for (const auto& s : p.samples)
        if (!ok(s.id)) std::abort();
    for (const auto& t : p.tracks) {
        if (!ok(t.id)) std::abort();
        for (const auto& n : t.notes)
            if (!ok(n.id)) std::abort();
        for (const auto& l : t.automation)
            for (size_t i = 1; i < l.points.size(); ++i)
                if (l.points[i - 1].t > l.points[i].t) std::abort();
    }
    for (const auto& c : p.clips)
        if (!ok(c.id) || c.length <= 0 || c.fadeIn < 0 || c.fadeIn > c.length) std::abort();
    for (const auto& m : p.midiClips)
        if (!ok(m.id) || !p.trackById(m.trackId)) std::abort();
    if (p.bpm < 20 || p.bpm > 360 || p.tsNum < 1 || p.tsDen < 1) std::abort();
    if (p.loopStart >= 0 && p.loopStart >= p.loopEnd) std::abort();
}

// Checks every block; refuses songs longer than the fuzzer's budget at its low rate,
// so a runaway length shows up as time or memory spent before `begin`.
struct CheckedSink : MixSink {
    size_t announced = 0, written = 0;
    bool begin(size_t totalFrames, int) override {
        announced = totalFrames;
        return totalFrames <= size_t(60 * kFuzzRate);
    }
    bool write(const float* mix, size_t frames) override {
        for (size_t i = 0; i < frames; ++i)
            if (!std::isfinite(mix[i]) || std::fabs(mix[i]) > 1.0f) std::abort();
        written += frames;
        if (written > announced) std::abort();
        return true;
    }
    static constexpr int kFuzzRate = 4000;
};

static void renderChecked(const Project& p) {
    static AudioEngine engine;  // no device: only the offline renderer is used
    MixdownOptions options;
    options.sampleRate = CheckedSink::kFuzzRate;
    CheckedSink sink;
    RenderControl control;
    control.threads = 1;
    char msg[256];
    if (engine.renderMix(p, options, sink, control, msg, sizeof msg) && sink.written != sink.announced) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProjectReadOptions opt;
    opt.dir = "/nonexistent-fuzz-dir";
    Project p;
    readProjectText(std::string_view(reinterpret_cast<const char*>(data), size), opt, p);
    checkIds(p);
    std::string text = buildProjectText(p, {});
    Project q;
    readProjectText(text, opt, q);
    checkIds(q);
    if (q.tracks.size() != p.tracks.size() || q.clips.size() != p.clips.size()) std::abort();
    renderChecked(p);
    return 0;
}
