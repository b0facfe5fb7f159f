#include "audio/audio_input.h"

#include "audio/midi_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace qd {

void SampleRing::reset(size_t capacity) {
    size_t n = 1;
    while (n < capacity) n <<= 1;
    buf.assign(n, 0.0f);
    head.store(0);
    tail.store(0);
    lost.store(0);
}

size_t SampleRing::push(const float* v, size_t n) {
    const size_t t = tail.load(std::memory_order_relaxed);
    const size_t room = buf.size() - (t - head.load(std::memory_order_acquire));
    const size_t k = std::min(n, room);
    const size_t mask = buf.size() - 1;
    for (size_t i = 0; i < k; ++i) buf[(t + i) & mask] = v[i];
    tail.store(t + k, std::memory_order_release);
    if (k < n) lost.fetch_add(n - k, std::memory_order_relaxed);
    return k;
}

size_t SampleRing::pop(float* v, size_t max) {
    const size_t h = head.load(std::memory_order_relaxed);
    const size_t k = std::min(max, tail.load(std::memory_order_acquire) - h);
    const size_t mask = buf.size() - 1;
    for (size_t i = 0; i < k; ++i) v[i] = buf[(h + i) & mask];
    head.store(h + k, std::memory_order_release);
    return k;
}

void AudioInput::take(const float* in, int frames, double now) {
    float peak[2] = {0, 0};
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) peak[c] = std::max(peak[c], std::fabs(in[i * channels + c]));
    level[0].store(peak[0], std::memory_order_relaxed);
    level[1].store(channels > 1 ? peak[1] : peak[0], std::memory_order_relaxed);
    if (!taking.load(std::memory_order_acquire)) return;
    // When the take's first frame came in: a block is handed over once its last
    // frame has, or later when the callback runs late, so each block bounds it
    // from above and the earliest bound of the first second is kept.
    const uint64_t before = taken.load(std::memory_order_relaxed);
    const double bound = now - double(before + uint64_t(frames)) / rate;
    if (before == 0 || (before < uint64_t(rate) && bound < firstFrameAt.load(std::memory_order_relaxed)))
        firstFrameAt.store(bound, std::memory_order_release);
    const size_t pushed = ring.push(in, size_t(frames) * size_t(channels));
    taken.fetch_add(pushed / size_t(channels), std::memory_order_release);
}

namespace {

void captureCallback(void* user, uint8_t* stream, int len) {
    auto* in = static_cast<AudioInput*>(user);
    const int frames = len / int(sizeof(float)) / in->channels;
    // The steady clock of the MIDI input's stamps (CLOCK_MONOTONIC), the output callback's too.
    in->take(reinterpret_cast<const float*>(stream), frames, midiInputClock());
}

}  // namespace

bool AudioInput::open(const std::string& deviceName, int ch, int frames, std::string& msg) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        msg = std::string("Audio input: ") + SDL_GetError();
        return false;
    }
    channels = std::clamp(ch, 1, 2);
    // Eight seconds of room: the writer empties it every few milliseconds.
    ring.reset(size_t(rate) * size_t(channels) * 8);
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = uint8_t(channels);
    want.samples = uint16_t(std::clamp(frames, 64, 4096));
    want.callback = captureCallback;
    want.userdata = this;
    device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &want, &have, 0);
    if (device == 0) {
        msg = std::string("Audio input: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    name = deviceName;
    bufferFrames = have.samples;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioInput::close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    taking.store(false);
    level[0].store(0);
    level[1].store(0);
}

void AudioInput::startTaking() {
    // Nothing is pushed while not taking: the ring is emptied by moving its reading end.
    ring.head.store(ring.tail.load(std::memory_order_acquire), std::memory_order_release);
    ring.lost.store(0);
    taken.store(0, std::memory_order_release);
    taking.store(true, std::memory_order_release);
}

std::vector<std::string> audioInputDevices() {
    std::vector<std::string> out;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) out.push_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return out;
}

}  // namespace qd
