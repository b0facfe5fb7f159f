// Mixer and offline renderer cost.
//   mix: one 40 ms block (1764 frames) with 48 synthesizer voices and 64 tracks,
//        each track sounding a clip through all seven effects; "rt_fraction" is
//        the block's cost as a share of its 40 ms (one core).
//   song_callback: the device callback playing a song through the sequencer: 64
//        audio tracks, each a clip through all seven effects, and 48 synthesizer
//        notes on 4 MIDI tracks, at 64 and 256 frames a block, 10,000 blocks;
//        "rt_fraction" is the mean block's cost as a share of the block's duration,
//        "worst_rt_fraction" the slowest block's. Also with every clip re-pitched.
//   render: renderMixdown of a 3-minute reference project (16 audio tracks, 200
//        clips; 4 MIDI tracks, 400 notes; effect chains on half the tracks) to a
//        16-bit WAV; "x_realtime" plus the seconds spent per stage.
//   Both also with song lanes on every track (volume, pan, an effect parameter,
//        a synthesizer's cutoff; a point a second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "audio/engine.h"
#include "export/mixdown_file.h"

namespace {

using namespace qd;

constexpr uint32_t kBlock = 1764;  // 40 ms at 44100 Hz

TrackFX fullChain() {
    TrackFX fx;
    fx.chain = {0, 1, 2, 3, 4, 5, 6};
    return fx;
}

void BM_MixBlock(benchmark::State& state) {
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.masterGain.store(0.05f);
    Sample s;
    s.rate = 44100;
    s.data.resize(44100 * 30);
    for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = 0.2f * std::sin(float(i) * 0.031f);
    std::map<int, TrackFX> fxs;
    std::map<int, float> gains;
    for (int t = 1; t <= 64; ++t) {
        fxs[t] = fullChain();
        gains[t] = 0.8f;
    }
    engine.setTrackFxs(fxs);
    engine.setTrackGains(gains);
    static const char* kBanks[] = {"Dazar", "Class", "Mellow", "Studio"};
    static const int kPrograms[] = {10, 8, 3, 6};
    auto start = [&] {
        engine.stopAll();
        for (int t = 1; t <= 64; ++t) engine.startClipSection(s, 0, 30, 1.0, 1.0f, 0, 0, 30, 0, t, false, 0);
        for (int v = 0; v < 48; ++v) {
            const int b = v % 4;
            engine.playSynthNote(1 + v, kBanks[b], (v / 4) % kPrograms[b], 48 + v % 24, 0.8f, 1000.0f, 0.0f,
                                 SynthParams{0.6f, 0.3f, 0.0f, 0.0f});
        }
    };
    start();
    std::vector<float> out(2 * kBlock);
    uint64_t frames = 0;
    for (auto _ : state) {
        if (frames + kBlock >= 44100 * 29) {  // the clip voices are about to end: restart them
            state.PauseTiming();
            start();
            frames = 0;
            state.ResumeTiming();
        }
        engine.mix(out.data(), kBlock);
        frames += kBlock;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rt_fraction"] =
        benchmark::Counter(0.04 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// Song lanes on every track over `seconds`: its volume (around its gain) and pan
// with a point a second, the first parameter of its first effect, and a
// synthesizer track's cutoff.
void addLanes(Project& p, float seconds) {
    for (Track& t : p.tracks) {
        ParamLane vol{"track.volume", {}}, pan{"track.pan", {}}, fx{"", {}}, cut{"synth.cutoff", {}};
        for (int k = 0; float(k) <= seconds; ++k) {
            const float s = float(k), w = 0.5f + 0.5f * std::sin(0.7f * s);
            vol.points.push_back(LanePoint{s, t.gain * (0.5f + w), k % 4 == 3 ? kCurveHold : kCurveLinear});
            pan.points.push_back(LanePoint{s, w - 0.5f, kCurveLinear});
            cut.points.push_back(LanePoint{s, 0.2f + 0.6f * w, kCurveLinear});
        }
        t.lanes.push_back(vol);
        t.lanes.push_back(pan);
        if (!t.fx.chain.empty()) {
            const FxParam& param = fxUnitFor(t.fx.chain[0]).params[0];
            fx.param = param.key;
            for (const LanePoint& q : cut.points)
                fx.points.push_back(LanePoint{q.t, param.lo + (param.hi - param.lo) * q.v, kCurveLinear});
            t.lanes.push_back(fx);
        }
        if (t.kind == kTrackMidi) t.lanes.push_back(cut);
    }
}

// repitch: every clip plays its sample a fifth up (read band-limited).
Project callbackSong(bool repitch = false) {
    Project p;
    Sample s;
    s.rate = 44100;
    s.data.resize(44100 * 30);
    for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = 0.2f * std::sin(float(i) * 0.031f);
    const int sid = p.addSample(std::move(s));
    for (int t = 0; t < 64; ++t) {
        const int id = p.addTrack("audio");
        p.trackById(id)->fx = fullChain();
        p.trackById(id)->gain = 0.05f;
        Clip c;
        c.trackId = id;
        c.sampleId = sid;
        c.start = 0;
        c.length = c.srcEnd = 30.0f;
        if (repitch) c.length = 30.0f / 1.5f;
        p.addClip(c);
    }
    static const char* kBanks[] = {"Dazar", "Class", "Mellow", "Studio"};
    static const int kPrograms[] = {10, 8, 3, 6};
    for (int m = 0; m < 4; ++m) {
        const int t = p.addTrack("midi");
        Track* tr = p.trackById(t);
        tr->kind = kTrackMidi;
        tr->instrument = kBanks[m];
        tr->program = (m * 3) % kPrograms[m];
        tr->synth = SynthParams{0.6f, 0.3f, 0.0f, 0.0f};
        for (int v = 0; v < 12; ++v) p.addMidiNote(t, MidiNote{0, 48 + (v * 5) % 24, 0.0f, 29.0f, 0.8f});
        p.addMidiClip(MidiPatternClip{0, t, 0.0f, 30.0f, 0});
    }
    p.loopEnabled = true;  // 10,000 blocks of 256 frames are 58 s: the first 25 s again and again
    p.loopStart = 0;
    p.loopEnd = repitch ? 19.0f : 25.0f;
    return p;
}

void BM_SongCallback(benchmark::State& state) {
    Project song = callbackSong(state.range(1) != 0);
    if (state.range(2) != 0) addLanes(song, 30.0f);
    const int block = int(state.range(0));
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.masterGain.store(0.5f);
    engine.seq.publish(song, nullptr);
    engine.seq.play(0);
    std::vector<float> out(2 * size_t(block));
    double worst = 0, total = 0;
    long blocks = 0;
    for (auto _ : state) {
        for (int b = 0; b < 10000; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            AudioEngine::dataCallback(&engine, reinterpret_cast<uint8_t*>(out.data()), int(out.size() * sizeof(float)));
            const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, sec);
            total += sec;
            ++blocks;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double blockSec = double(block) / kEngineRate;
    state.counters["us_per_block"] = 1e6 * total / double(blocks);
    state.counters["rt_fraction"] = total / double(blocks) / blockSec;
    state.counters["worst_us"] = 1e6 * worst;
    state.counters["worst_rt_fraction"] = worst / blockSec;
}
// Arguments: frames per block, clips re-pitched, song lanes on every track.
BENCHMARK(BM_SongCallback)->Args({64, 0, 0})->Args({256, 0, 0})->Args({256, 1, 0})->Args({64, 0, 1})->Args({256, 0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

Project referenceProject() {
    Project p;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<int> samples;
    for (int k = 0; k < 8; ++k) {
        Sample s;
        s.rate = 44100;
        s.data.resize(size_t(44100 * (1.5 + k * 0.5)));
        const float hz = 110.0f * float(k + 1);
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = 0.3f * std::sin(2 * float(M_PI) * hz * float(i) / 44100) * std::exp(-float(i) / 44100);
        samples.push_back(p.addSample(std::move(s)));
    }
    std::vector<int> audio;
    for (int t = 0; t < 16; ++t) audio.push_back(p.addTrack("audio"));
    for (int c = 0; c < 200; ++c) {
        Clip clip;
        clip.trackId = audio[c % 16];
        clip.sampleId = samples[c % 8];
        const Sample* s = p.sampleById(clip.sampleId);
        const float len = float(s->durationSec());
        clip.start = 178.0f * float(c) / 200.0f;
        clip.srcStart = 0;
        clip.srcEnd = len;
        clip.length = len * (c % 5 == 0 ? 1.5f : 1.0f);  // some clips stretched
        clip.reversed = c % 7 == 0;
        clip.fadeIn = 0.01f;
        clip.fadeOut = 0.05f;
        clip.fadeCurve = c % 3;
        p.addClip(clip);
    }
    static const char* kBanks[] = {"Dazar", "Class", "Mellow", "Studio"};
    for (int m = 0; m < 4; ++m) {
        const int t = p.addTrack("midi");
        Track* tr = p.trackById(t);
        tr->kind = 1;
        tr->instrument = kBanks[m];
        tr->program = m;
        for (int n = 0; n < 20; ++n) {
            MidiNote note;
            note.pitch = 48 + int(u(rng) * 24);
            note.start = float(n) * 0.4f;
            note.length = 0.25f + 0.75f * u(rng);
            note.velocity = 0.6f + 0.4f * u(rng);
            p.addMidiNote(t, note);
        }
        for (int i = 0; i < 5; ++i) {
            MidiPatternClip inst;
            inst.trackId = t;
            inst.start = float(i) * 36.0f;
            inst.length = 8.5f;
            p.addMidiClip(inst);
        }
    }
    // Effect chains on every other track.
    const std::vector<std::vector<int>> chains = {{0, 1}, {4, 6}, {0, 1, 2, 3, 4, 5, 6}, {5, 0}, {1}};
    for (size_t i = 0; i < p.tracks.size(); i += 2) p.tracks[i].fx.chain = chains[(i / 2) % chains.size()];
    return p;
}

void BM_RenderReference(benchmark::State& state) {
    Project project = referenceProject();
    if (state.range(1) != 0) addLanes(project, project.lengthSec());
    char tmpl[] = "/tmp/vandrel-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/reference.wav";
    AudioEngine engine;
    MixdownOptions options;
    AudioEngine::RenderTimes sum;
    double projectSeconds = 0;
    for (auto _ : state) {
        char msg[512];
        AudioEngine::RenderTimes t;
        if (!renderMixdown(engine, project, path.c_str(), options, nullptr, nullptr, msg, sizeof msg, &t,
                          int(state.range(0)))) {
            state.SkipWithError(msg);
            break;
        }
        sum.clips += t.clips;
        sum.notes += t.notes;
        sum.effects += t.effects;
        sum.encode += t.encode;
        projectSeconds += project.lengthSec() + 0.05;
    }
    const double n = double(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(projectSeconds, benchmark::Counter::kIsRate);
    state.counters["clips_s"] = sum.clips / n;
    state.counters["notes_s"] = sum.notes / n;
    state.counters["effects_s"] = sum.effects / n;
    state.counters["encode_s"] = sum.encode / n;
    std::filesystem::remove_all(dir);
}
// Arguments: worker threads (0 = one per core), song lanes on every track.
BENCHMARK(BM_RenderReference)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
