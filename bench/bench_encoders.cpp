// Mixdown writers against the command-line encoders built on the same
// libraries, in the same run and on the same audio: a 10-minute mono 44100 Hz
// mix with a title and a PNG cover. Ours take the float mix; the tools read a
// 16-bit WAV of it. Also the MP4 music video for 3 minutes (time and size).
//   build/bench/bench_encoders --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/encoders.h"

namespace {

constexpr int kRate = 44100;

struct Fixture {
    std::string dir, cover, wav;
    std::vector<float> mix;
    Fixture() {
        char tmpl[] = "/tmp/vandrel-bench-enc-XXXXXX";
        dir = mkdtemp(tmpl);
        cover = dir + "/cover.png";
        wav = dir + "/mix.wav";
        mix.resize((size_t)kRate * 600);
        uint32_t noise = 12345;
        for (size_t k = 0; k < mix.size(); ++k) {
            noise = noise * 1664525u + 1013904223u;
            double t = (double)k / kRate;
            mix[k] = (float)(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t * (1 + 0.01 * std::sin(t))) +
                             0.02 * ((double)(noise >> 8) / 8388608.0 - 1.0));
        }
        std::vector<unsigned char> rgb(500 * 500 * 3);
        for (int i = 0; i < 500 * 500; ++i) {
            rgb[i * 3] = (unsigned char)(i % 500 / 2);
            rgb[i * 3 + 1] = (unsigned char)(i / 500 / 2);
            rgb[i * 3 + 2] = (unsigned char)((i * 7) & 255);
        }
        stbi_write_png(cover.c_str(), 500, 500, 3, rgb.data(), 1500);
        qd::MixdownOptions o;  // 16-bit WAV input for the tools
        char err[256];
        if (!qd::encodeMixdown(wav.c_str(), mix.data(), mix.size(), kRate, o, err, sizeof err)) std::abort();
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double fileSizeMb(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (double)st.st_size / 1e6 : 0;
}

void ours(benchmark::State& state, int format, double seconds) {
    Fixture& fx = fixture();
    qd::MixdownOptions o;
    o.format = format;
    o.title = "Benchmark Mix";
    o.coverPath = fx.cover;
    const char* ext[] = {".wav", ".flac", ".ogg", ".mp3", ".mp4"};
    std::string out = fx.dir + "/ours" + ext[format];
    size_t n = (size_t)(seconds * kRate);
    char err[256];
    for (auto _ : state)
        if (!qd::encodeMixdown(out.c_str(), fx.mix.data(), n, kRate, o, err, sizeof err)) state.SkipWithError(err);
    state.counters["x_realtime"] = benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = fileSizeMb(out);
}

void tool(benchmark::State& state, const std::string& cmdTail, const char* ext) {
    Fixture& fx = fixture();
    std::string out = fx.dir + "/tool" + ext;
    std::string cmd = cmdTail;
    auto sub = [&](const char* key, const std::string& v) {
        for (size_t p; (p = cmd.find(key)) != std::string::npos;) cmd.replace(p, std::strlen(key), v);
    };
    sub("{in}", fx.wav);
    sub("{out}", out);
    sub("{cover}", fx.cover);
    for (auto _ : state)
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError("tool failed");
    state.counters["x_realtime"] = benchmark::Counter(600.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = fileSizeMb(out);
}

}  // namespace

#define OPTS ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
BENCHMARK_CAPTURE(ours, flac, 1, 600.0) OPTS;
BENCHMARK_CAPTURE(tool, flac_cli, "flac -8 -f -s -T 'TITLE=Benchmark Mix' --picture='{cover}' -o '{out}' '{in}'", ".flac") OPTS;
BENCHMARK_CAPTURE(ours, mp3, 3, 600.0) OPTS;
BENCHMARK_CAPTURE(tool, mp3_cli, "lame --quiet -b 192 -q 7 --tt 'Benchmark Mix' --ti '{cover}' '{in}' '{out}'", ".mp3") OPTS;
BENCHMARK_CAPTURE(ours, ogg, 2, 600.0) OPTS;
BENCHMARK_CAPTURE(tool, ogg_cli, "oggenc -Q -q 4 -t 'Benchmark Mix' -o '{out}' '{in}'", ".ogg") OPTS;
BENCHMARK_CAPTURE(ours, wav16, 0, 600.0) OPTS;
BENCHMARK_CAPTURE(ours, mp4_3min, 4, 180.0) OPTS;
