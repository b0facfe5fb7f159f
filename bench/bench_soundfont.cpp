// SoundFont costs on the General MIDI bank TimGM6mb: loading the file, and
// rendering a dense minute of notes (1,800 notes on 8 channels) the way the
// offline renderer does (render each note through the SoundFont voice, every
// layer with its envelopes, filter and release, and add it into the mix).
// With SF2_BENCH_MIDI=path the same notes are also written as a MIDI file, so
// bench/sf2_vs_fluidsynth.sh can time FluidSynth on them in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "instruments/sf_voice.h"
#include "instruments/soundfont.h"
#include "midi_write.h"

namespace {

const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Note {
    int channel, program, key;
    float start, length, velocity;
};

// Seven melodic channels with fixed GM programs and one drum channel (MIDI channel 10).
const int kChannelProgram[8] = {0, 48, 33, 25, 56, 73, 81, -1};

std::vector<Note> denseMinute() {
    std::vector<Note> notes;
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int c = 0; c < 8; ++c) {
        float t = 0.01f * float(c);
        for (int i = 0; i < 225; ++i) {
            Note n;
            n.channel = c;
            n.program = kChannelProgram[c];
            n.key = c == 7 ? 35 + rnd(47) : 36 + rnd(48);
            n.start = t;
            n.length = c == 7 ? 0.2f : 0.15f + 0.05f * float(rnd(14));
            n.velocity = float(60 + rnd(60)) / 127.0f;
            notes.push_back(n);
            t += 60.0f / 226.0f;
        }
    }
    return notes;
}

// Format 0, 480 ticks per beat at 120 bpm: 960 ticks per second.
void writeMidi(const char* path, const std::vector<Note>& notes) {
    std::multimap<uint32_t, std::vector<uint8_t>> events;
    for (int c = 0; c < 8; ++c)
        if (kChannelProgram[c] >= 0) events.insert({0, {uint8_t(0xC0 | c), uint8_t(kChannelProgram[c])}});
    for (const Note& n : notes) {
        const int ch = n.channel == 7 ? 9 : n.channel;
        const uint32_t on = uint32_t(n.start * 960.0f + 0.5f), off = uint32_t((n.start + n.length) * 960.0f + 0.5f);
        events.insert({on, {uint8_t(0x90 | ch), uint8_t(n.key), uint8_t(n.velocity * 127.0f + 0.5f)}});
        events.insert({off, {uint8_t(0x80 | ch), uint8_t(n.key), 0}});
    }
    std::vector<uint8_t> track;
    bench::putVar(track, 0);
    for (uint8_t b : {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) track.push_back(b);
    uint32_t now = 0;
    for (const auto& [tick, data] : events) {
        bench::putVar(track, tick - now);
        now = tick;
        track.insert(track.end(), data.begin(), data.end());
    }
    bench::putVar(track, 0);
    for (uint8_t b : {0xFF, 0x2F, 0x00}) track.push_back(b);
    bench::writeMidiFile(path, track);
}

void BM_Sf2LoadTimGM(benchmark::State& state) {
    char msg[512];
    for (auto _ : state) {
        qd::SoundFont sf;
        if (!qd::sf2Load(kBank, sf, msg, sizeof msg)) {
            state.SkipWithError(msg);
            return;
        }
        benchmark::DoNotOptimize(sf.regions.data());
    }
}
BENCHMARK(BM_Sf2LoadTimGM)->Unit(benchmark::kMillisecond);

void BM_Sf2DenseMinute(benchmark::State& state) {
    qd::SoundFont sf;
    char msg[512];
    if (!qd::sf2Load(kBank, sf, msg, sizeof msg)) {
        state.SkipWithError(msg);
        return;
    }
    const std::vector<Note> notes = denseMinute();
    if (const char* path = std::getenv("SF2_BENCH_MIDI")) writeMidi(path, notes);
    // Preset index of each channel: GM bank 0 for melodic channels, bank 128 for drums.
    std::map<std::pair<int, int>, int> presets;
    for (const qd::SfRegion& r : sf.regions) presets.emplace(std::make_pair(r.bank, r.presetNumber), r.presetIndex);
    int channelPreset[8];
    for (int c = 0; c < 8; ++c) {
        auto it = presets.find(c == 7 ? std::make_pair(128, 0) : std::make_pair(0, kChannelProgram[c]));
        channelPreset[c] = it == presets.end() ? -1 : it->second;
    }
    const int sr = 44100;
    std::vector<float> mix(size_t(62 * sr)), buf;
    size_t rendered = 0;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        rendered = 0;
        for (const Note& n : notes) {
            if (!qd::sf2PickRegion(sf, channelPreset[n.channel], n.key, int(n.velocity * 127))) continue;
            const size_t start = size_t(n.start * float(sr));
            qd::sfRenderNote(sf, channelPreset[n.channel], n.key, n.velocity, 1.0f, n.length, sr, buf,
                             mix.size() - std::min(start, mix.size()));
            const size_t len = std::min(buf.size(), mix.size() - std::min(start, mix.size()));
            for (size_t i = 0; i < len; ++i) mix[start + i] += buf[i];
            ++rendered;
        }
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["notes"] = double(rendered);
    state.counters["x_realtime"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sf2DenseMinute)->Unit(benchmark::kMillisecond);

}  // namespace
