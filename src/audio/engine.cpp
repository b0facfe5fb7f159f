// The output device, voice starts, per-track settings and the oscilloscope copy.
#include "audio/engine.h"

#include "instruments/soundfont_banks.h"

#include <SDL2/SDL.h>
#include <unistd.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cmath>
#include <ctime>

namespace qd {

namespace {

// ALSA reports a missing card on stderr by default; the program stays quiet without sound.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

float clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

}  // namespace

float fadeCurveValue(int curve, float x) {
    switch (curve) {
        case 1: return std::sin(float(M_PI) * 0.5f * x);
        case 2: return x * x * (3.0f - 2.0f * x);
        default: return x;
    }
}

void AudioEngine::dataCallback(void* engine, uint8_t* stream, int len) {
    auto* e = static_cast<AudioEngine*>(engine);
    const uint32_t frames = uint32_t(len) / (2 * sizeof(float));
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t now = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    const int64_t bufferNs = int64_t(frames) * 1000000000 / kEngineRate;
    if (e->xrunWatch.late(now, bufferNs)) e->underruns.fetch_add(1, std::memory_order_relaxed);
    e->mix(reinterpret_cast<float*>(stream), frames);
    e->heard.stamp(e->seq.clock(), int(frames), double(now) * 1e-9, kEngineRate);
}

AudioEngine::AudioEngine() {
    voices.reserve(kMaxClipVoices);
    midiVoices.reserve(kMaxMidiVoices);
    mixScratch.assign(size_t(kMaxBusesPerFrame + 1) * kMixChunk, 0.0f);
    songScratch.assign(kSeqChunk, 0.0f);
    songScratchR.assign(kSeqChunk, 0.0f);
    seq.rate = kEngineRate;
}

AudioEngine::~AudioEngine() { shutdown(); }

// Without XDG_RUNTIME_DIR the PulseAudio client makes a fresh /tmp/pulse-* folder on
// every connection attempt and never removes it. Handing it a private runtime folder
// of ours keeps the temporary folder clean; we remove ours when the device closes.
static std::string privatePulseRuntime() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if ((xdg && *xdg) || std::getenv("PULSE_RUNTIME_PATH")) return "";
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vandrel-audio-XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    setenv("PULSE_RUNTIME_PATH", tmpl.c_str(), 1);
    return tmpl;
}

static void removePulseRuntime(std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (const char* p = std::getenv("PULSE_RUNTIME_PATH"); p && dir == p) unsetenv("PULSE_RUNTIME_PATH");
    dir.clear();
}

bool AudioEngine::init(const std::string& deviceName, int frames) {
    if (deviceStarted) return true;
    snd_lib_error_set_handler(quietAlsa);
    if (!sdlAudioUp) {
        if (pulseRuntime.empty()) pulseRuntime = privatePulseRuntime();
        // The program handles SIGINT and SIGTERM itself (an orderly quit); SDL's own
        // handlers would swallow them into an event queue nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            silent = true;
            return false;
        }
        sdlAudioUp = true;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kEngineRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    bool valid = false;
    for (int f : kBufferFrameChoices) valid = valid || f == frames;
    want.samples = uint16_t(valid ? frames : kDefaultBufferFrames);
    want.callback = dataCallback;
    want.userdata = this;
    xrunWatch.restart();
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        xrunWatch.realDevice = !driver || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0);
    }
    device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have, 0);
    if (device == 0 && !deviceName.empty())  // the chosen device is gone: the default one
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    bufferFrames = device != 0 ? int(have.samples) : 0;
    // The client has connected (or given up) by now; an empty runtime folder goes at
    // once, so a program that is killed leaves nothing behind either.
    if (!pulseRuntime.empty()) ::rmdir(pulseRuntime.c_str());  // shutdown still removes whatever came later
    if (device == 0) {
        silent = true;
        return false;
    }
    // A block is heard about one device buffer after it was made.
    seq.outputLatency.store(bufferFrames);
    seq.threaded.store(true);  // from now on the callback plays the sequencer
    SDL_PauseAudioDevice(device, 0);
    deviceStarted = true;
    silent = false;
    return true;
}

bool AudioEngine::reopen(const std::string& deviceName, int frames) {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
        seq.threaded.store(false);
    }
    deviceStarted = false;
    silent = true;
    return init(deviceName, frames);
}

std::vector<std::string> AudioEngine::outputDevices() {
    std::vector<std::string> out;
    if (!sdlAudioUp) return out;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) out.push_back(name);
    return out;
}

std::string AudioEngine::driverName() const {
    const char* d = device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "";
}

void AudioEngine::shutdown() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
        seq.threaded.store(false);
    }
    if (sdlAudioUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioUp = false;
    }
    removePulseRuntime(pulseRuntime);
    deviceStarted = false;
    silent = true;
}

AudioEngine::BusNode AudioEngine::newBusNode(int trackId) {
    if (trackId < 0 || buses.count(trackId)) return {};
    std::map<int, FxBus> one;
    one.emplace(trackId, FxBus{}).first->second.ensure(kEngineRate);
    return one.extract(trackId);
}

void AudioEngine::adoptBus(int trackId, BusNode& node) {
    if (trackId < 0) return;
    if (node) buses.insert(std::move(node));
    auto it = buses.find(trackId);
    if (it != buses.end()) it->second.ensure(kEngineRate);  // sized already: only wraps indices
}

namespace {

void dropOldestWhenFull(std::vector<PlayVoice>& voices) {
    if (voices.size() >= size_t(kMaxClipVoices)) voices.erase(voices.begin());
}

}  // namespace

void AudioEngine::startClipSection(const Sample& sample, double from, double to, double rate, float gain,
                                   float fadeIn, float fadeOut, double sectionLen, double timeOffset, int trackId,
                                   bool reversed, int fadeCurve) {
    if (!deviceStarted) return;
    const double sr = sample.rate;
    const double n = double(sample.data.size());
    const double s = std::max(0.0, from * sr);
    const double e = std::min(n, to * sr);
    if (s >= e) return;
    PlayVoice v;
    v.data = sample.data.data();
    v.frames = uint32_t(sample.data.size());
    v.start = s;
    v.end = uint32_t(e);
    v.pos = reversed ? e - 1 : s;
    v.step = reversed ? -rate : rate;
    v.reversed = reversed;
    v.gain = gain;
    v.fadeIn = fadeIn;
    v.fadeOut = fadeOut;
    v.fadeCurve = fadeCurve;
    v.sectionLen = sectionLen;
    v.timeOffset = timeOffset;
    v.elapsed = 0;
    v.trackId = trackId;
    std::lock_guard<std::mutex> command(commandMutex);
    BusNode node = newBusNode(trackId);
    Lock lock(*this);
    adoptBus(trackId, node);
    if (sample.data.size() > 1) {
        dropOldestWhenFull(voices);
        voices.push_back(v);
    }
}

void AudioEngine::startOneShot(const Sample& sample, double rate, float gain) {
    if (!deviceStarted) return;
    if (sample.data.size() <= 1) return;
    PlayVoice v;
    v.data = sample.data.data();
    v.frames = uint32_t(sample.data.size());
    v.end = v.frames;
    v.start = 0;
    v.pos = 0;
    v.step = rate;
    v.gain = gain;
    v.trackId = -1;
    std::lock_guard<std::mutex> command(commandMutex);
    Lock lock(*this);
    dropOldestWhenFull(voices);
    voices.push_back(v);
}

void AudioEngine::pushMidiVoice(MidiVoice&& v) {
    if (midiVoices.size() >= size_t(kMaxMidiVoices)) midiVoices.erase(midiVoices.begin());
    midiVoices.push_back(std::move(v));
}

void AudioEngine::playSynthNote(int trackId, const char* bank, int program, int key, float velocity,
                                float duration, float offset, const SynthParams& params) {
    if (duration <= 0) return;
    const int patch = synthPatchByName(bank);
    MidiVoice v;
    if (patch >= 0) {
        v.kind = kVoiceSynth;
        v.trackId = trackId;
        v.key = key;
        v.gain = clamp01(velocity);
        v.synth = synthStartNote(patch, program, key, duration, params);
        v.synth.time = std::min(duration, offset);
    }
    std::lock_guard<std::mutex> command(commandMutex);
    BusNode node = patch >= 0 ? newBusNode(trackId) : BusNode{};
    Lock lock(*this);
    if (patch < 0) {
        // An unknown bank adds nothing, though a full list still loses its oldest note.
        if (midiVoices.size() >= size_t(kMaxMidiVoices)) midiVoices.erase(midiVoices.begin());
        return;
    }
    adoptBus(trackId, node);
    pushMidiVoice(std::move(v));
}

void AudioEngine::playSf2Note(int trackId, const SoundFont& bank, int program, int key, float velocity,
                              float duration, float offset) {
    if (!(duration > 0)) return;
    MidiVoice v;
    v.kind = kVoiceSoundFont;
    v.trackId = trackId;
    v.key = key;
    v.gain = clamp01(velocity);
    v.time = std::min(duration, offset);
    v.duration = duration;
    sfVoiceStart(v.sf, bank, program, key, int(v.gain * 127), kEngineRate);
    if (v.sf.count == 0) return;
    sfVoiceNoteOff(v.sf, int64_t(double(duration - float(v.time)) * kEngineRate));
    const int exclusive = sfVoiceExclusiveClass(v.sf);
    std::lock_guard<std::mutex> command(commandMutex);
    BusNode node = newBusNode(trackId);
    Lock lock(*this);
    // A note of an exclusive class (a closed hi-hat) silences the track's sounding ones of that class.
    if (exclusive != 0)
        for (MidiVoice& other : midiVoices)
            if (other.kind == kVoiceSoundFont && other.trackId == trackId && !other.done &&
                sfVoiceExclusiveClass(other.sf) == exclusive)
                sfVoiceCut(other.sf);
    adoptBus(trackId, node);
    pushMidiVoice(std::move(v));
}

void AudioEngine::stopPreviews() {
    Lock lock(*this);
    voices.clear();
    midiVoices.clear();
}

void AudioEngine::stopAll() {
    stopPreviews();
    seq.release();
}

void AudioEngine::pump(long frames) {
    if (seq.threaded.load()) return;
    pumpScratch.resize(size_t(2) * kSeqChunk);
    for (long done = 0; done < frames;) {
        const long n = std::min<long>(kSeqChunk, frames - done);
        mix(pumpScratch.data(), uint32_t(n));
        done += n;
    }
}

void AudioEngine::setTrackGains(const std::map<int, float>& gains) {
    std::map<int, float> copy = gains;  // built before the lock, the old map freed after it
    Lock lock(*this);
    trackGains.swap(copy);
}

float AudioEngine::liveTrackGain(int trackId) const {
    auto it = trackGains.find(trackId);
    return it == trackGains.end() ? 1.0f : it->second;
}

void AudioEngine::setTrackSynthParams(const std::map<int, SynthParams>& params) {
    Lock lock(*this);
    for (MidiVoice& v : midiVoices) {
        if (v.kind != kVoiceSynth) continue;
        auto it = params.find(v.trackId);
        if (it == params.end()) continue;
        synthSetKnobs(v.synth, it->second);
    }
}

void AudioEngine::setTrackFxs(const std::map<int, TrackFX>& fxs) {
    std::lock_guard<std::mutex> command(commandMutex);
    // Prepared without the lock: buses for new tracks, and for changed ones a copy
    // of the settings with the memories they lengthen.
    struct Change {
        FxBus* bus;
        TrackFX fx;
        int rate;
        FxBusGrowth growth;
    };
    std::map<int, FxBus> fresh;
    std::vector<Change> changes;
    changes.reserve(fxs.size());
    for (const auto& [id, fx] : fxs) {
        auto it = buses.find(id);
        if (it == buses.end()) {
            FxBus b;
            if (fx.chain.empty()) b.copySettings(fx);
            else b.setFx(fx, kEngineRate);
            fresh.emplace(id, std::move(b));
            continue;
        }
        FxBus& bus = it->second;
        if (!fx.chain.empty() && bus.sameSettings(fx)) continue;  // untouched: its memories keep ringing
        const int rate = fx.chain.empty() ? bus.sampleRate : kEngineRate;
        changes.push_back(Change{&bus, fx, rate, bus.growthFor(fx, rate)});
    }
    std::vector<BusNode> dropped;
    size_t stale = 0;
    for (const auto& entry : buses) stale += fxs.count(entry.first) ? 0 : 1;
    dropped.reserve(stale);

    {
        Lock lock(*this);
        for (Change& c : changes) {
            c.bus->adopt(c.growth);
            std::swap(c.bus->fx, c.fx);
            c.bus->ensure(c.rate);  // lengths reached: nothing to allocate
        }
        while (!fresh.empty()) buses.insert(fresh.extract(fresh.begin()));
        for (auto it = buses.begin(); it != buses.end();) {
            auto next = std::next(it);
            if (!fxs.count(it->first)) dropped.push_back(buses.extract(it));
            it = next;
        }
    }
    // The replaced settings, memories and dropped buses are freed here, after the lock.
}

void AudioEngine::setSf2(const SoundFont* bank, const char* name) {
    std::string newName = name ? name : "";
    {
        Lock lock(*this);
        sf2.store(bank);
        sf2Name.swap(newName);
        midiVoices.erase(std::remove_if(midiVoices.begin(), midiVoices.end(),
                                        [](const MidiVoice& v) { return v.kind == kVoiceSoundFont; }),
                         midiVoices.end());
    }
    seq.release();  // the song's notes may read the bank being replaced
}

void AudioEngine::setSoundFonts(const std::vector<const SoundFont*>& banks) {
    std::lock_guard<std::mutex> command(commandMutex);
    sf2BankLists.push_back(std::make_unique<const std::vector<const SoundFont*>>(banks));
    sf2Banks.store(sf2BankLists.back().get());
}

SoundFontSet AudioEngine::soundFontSet() const {
    const std::vector<const SoundFont*>* banks = sf2Banks.load();
    return SoundFontSet(banks ? *banks : std::vector<const SoundFont*>{}, sf2.load());
}

const SoundFont* AudioEngine::soundFontFor(const Project& project, const Track& track) const {
    static const std::vector<const SoundFont*> kNone;
    const std::vector<const SoundFont*>* banks = sf2Banks.load();
    return trackSoundFont(banks ? *banks : kNone, sf2.load(), project, track);
}

void AudioEngine::copyScope(float* out, int n, bool right) const {
    const std::atomic<float>* values = right ? scopeRight : scope;
    if (n <= 0) return;
    const uint64_t w = scopeWrite.load(std::memory_order_relaxed);
    const uint64_t a = std::min<uint64_t>(w, kScopeSize);
    const uint64_t m = std::min<uint64_t>(uint64_t(n), a);
    for (int i = 0; i < n; ++i) out[i] = 0;
    if (m == 0) return;
    for (uint64_t k = 0; k < m; ++k) {
        uint64_t idx = m == 1 ? (w - 1) : (w - a + (k * (a - 1)) / (m - 1));
        out[n - m + k] = values[idx % kScopeSize].load(std::memory_order_relaxed);
    }
}

}  // namespace qd
