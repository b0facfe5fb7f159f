// Import of 600 s of 48 kHz stereo audio (WAV, FLAC, MP3, Ogg) into a pool sample
// (stereo, 44100 Hz, with pyramid) against ffmpeg doing the same conversion, in one run:
//   ffmpeg -v error -i X -af aresample=44100:resampler=soxr -f f32le -y /dev/null
// (the same resampling library at the same precision as ours), and against our own
// import of the same file mixed to one channel (as samples of projects made before
// samples kept their channels still load): mono_s and stereo_over_mono.
// The source files are made once with ffmpeg's generator (WAV) and the command-line
// encoders flac, lame and oggenc, in $VANDREL_BENCH_DIR (default /tmp/vandrel-bench-import).
// Both run as child processes of this program, alternately, so that each one's wall
// time, CPU time and peak resident memory are its own. Counters per format: wall and
// CPU time ratios ours/ffmpeg (goal <= 1.2), peak memory of each, and our peak over
// the decoded interleaved size (goal < 3; the peak includes the ~base_MB of a child
// that imports nothing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sample_loader.h"

namespace {

constexpr double kSeconds = 600;
constexpr double kInterleavedBytes = kSeconds * 48000 * 2 * sizeof(float);

std::string benchDir() {
    const char* d = std::getenv("VANDREL_BENCH_DIR");
    return d && *d ? d : "/tmp/vandrel-bench-import";
}

bool exists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

double cpuSeconds(const rusage& ru) {
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// What a finished child process cost.
struct ChildCost {
    int status = -1;
    double wall = 0, cpu = 0;
    long peakKb = 0;
};

// Waits for `pid`; fork() rather than posix_spawn, whose shared-memory child would
// report this process's own peak memory as its own.
ChildCost waitChild(pid_t pid, std::chrono::steady_clock::time_point t0) {
    ChildCost c;
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return c;
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.cpu = cpuSeconds(ru);
    c.peakKb = ru.ru_maxrss;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

ChildCost runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return waitChild(pid, t0);
}

// The four source files, generated on first use.
bool prepareFiles() {
    static int state = 0;  // 0 not tried, 1 ready, 2 failed
    if (state) return state == 1;
    state = 2;
    const std::string dir = benchDir();
    mkdir(dir.c_str(), 0755);
    const std::string wav = dir + "/src.wav";
    if (!exists(wav)) {
        std::fprintf(stderr, "generating %s\n", wav.c_str());
        // Two tone pairs plus pink noise, so that the codecs have real work to do.
        const std::string graph =
            "aevalsrc=0.3*sin(2*PI*220*t)+0.15*sin(2*PI*1234*t)|0.3*sin(2*PI*330*t)+0.15*sin(2*PI*2345*t)"
            ":s=48000:d=600[t];anoisesrc=d=600:c=pink:r=48000:a=0.08,aformat=channel_layouts=stereo[n];"
            "[t][n]amix=inputs=2:normalize=0";
        if (runChild({"ffmpeg", "-v", "error", "-filter_complex", graph, "-c:a", "pcm_s16le", "-y", wav}).status != 0)
            return false;
    }
    struct Enc {
        std::string out;
        std::vector<std::string> cmd;
    } encs[] = {{dir + "/src.flac", {"flac", "-s", "-f", "-o", dir + "/src.flac", wav}},
                {dir + "/src.mp3", {"lame", "--quiet", "-b", "192", wav, dir + "/src.mp3"}},
                {dir + "/src.ogg", {"oggenc", "-Q", "-q", "5", "-o", dir + "/src.ogg", wav}}};
    for (const Enc& e : encs) {
        if (exists(e.out)) continue;
        std::fprintf(stderr, "encoding %s\n", e.out.c_str());
        if (runChild(e.cmd).status != 0) return false;
    }
    state = 1;
    return true;
}

bool importOnce(const std::string& path, size_t* samples = nullptr, bool mono = false) {
    qd::Sample s;
    char err[256];
    bool ok = qd::loadAudioFile(path.c_str(), s, err, sizeof err, mono);
    if (samples) *samples = s.data.size();
    return ok;
}

// One import in a child process, so that its peak memory is its own.
ChildCost importInChild(const std::string& path, bool mono = false) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(importOnce(path, nullptr, mono) ? 0 : 1);
    return waitChild(pid, t0);
}

void BM_ImportVsFfmpeg(benchmark::State& state, const char* ext) {
    if (!prepareFiles()) {
        state.SkipWithError("could not generate the source files (ffmpeg, flac, lame, oggenc)");
        return;
    }
    const std::string path = benchDir() + "/src" + ext;
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-v", "error", "-i", path, "-af", "aresample=44100:resampler=soxr",
                                             "-f", "f32le", "-y", "/dev/null"};
    const long baseKb = importInChild("/nonexistent.wav").peakKb;  // a child that imports nothing
    ChildCost ours, theirs, mono;
    long ourPeak = 0, theirPeak = 0;
    for (auto _ : state) {
        ChildCost a = importInChild(path), b = runChild(ffmpeg), m = importInChild(path, true);
        if (a.status != 0 || b.status != 0 || m.status != 0) {
            state.SkipWithError(b.status != 0 ? "ffmpeg failed" : "import failed");
            return;
        }
        ours.wall += a.wall, ours.cpu += a.cpu, theirs.wall += b.wall, theirs.cpu += b.cpu;
        mono.wall += m.wall, mono.cpu += m.cpu;
        ourPeak = std::max(ourPeak, a.peakKb), theirPeak = std::max(theirPeak, b.peakKb);
    }
    size_t samples = 0;
    importOnce(path, &samples);
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours.wall / n;
    state.counters["ffmpeg_s"] = theirs.wall / n;
    state.counters["time_ratio"] = ours.wall / theirs.wall;
    state.counters["cpu_ratio"] = ours.cpu / theirs.cpu;
    state.counters["mono_s"] = mono.wall / n;
    state.counters["stereo_over_mono"] = ours.wall / mono.wall;
    state.counters["ours_xRT"] = kSeconds * n / ours.wall;
    state.counters["ffmpeg_xRT"] = kSeconds * n / theirs.wall;
    state.counters["ours_peak_MB"] = double(ourPeak) / 1024.0;
    state.counters["ffmpeg_peak_MB"] = double(theirPeak) / 1024.0;
    state.counters["base_MB"] = double(baseKb) / 1024.0;
    state.counters["peak_x_interleaved"] = double(ourPeak) * 1024.0 / kInterleavedBytes;
    state.counters["samples"] = double(samples);
}

BENCHMARK_CAPTURE(BM_ImportVsFfmpeg, wav, ".wav")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportVsFfmpeg, flac, ".flac")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportVsFfmpeg, mp3, ".mp3")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportVsFfmpeg, ogg, ".ogg")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
