// libFuzzer harness: the SoundFont reader on arbitrary bytes, then every
// parsed region is picked, read and played as a note through its generators
// (envelopes, filter, pitch, loop modes, exclusive cut), so bad geometry or
// values would show up as an out-of-bounds read under AddressSanitizer, and a
// non-finite value as a trap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instruments/sf_voice.h"
#include "instruments/soundfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qd::SoundFont sf;
    char msg[512];
    if (!qd::sf2LoadMemory(data, size, sf, msg, sizeof msg)) return 0;
    std::vector<float> note;
    size_t n = 0;
    for (const qd::SfRegion& r : sf.regions) {
        if (++n > 64) break;
        // A region is playable unless clamping emptied a range (e.g. keys 200..255).
        const bool playable = r.keyLo <= r.keyHi && r.velLo <= r.velHi;
        if (playable && qd::sf2PickRegion(sf, r.presetIndex, r.keyLo, r.velLo) == nullptr) __builtin_trap();
        if (r.end > sf.samples.size() || r.start >= r.end) __builtin_trap();
        qd::sf2RenderNote(sf, r, (r.keyLo + r.keyHi) / 2, 0.8f, 0.01f, 44100, note);
        // Back-and-forth and wrap-around with a large step.
        double pos = r.start;
        int dir = 1;
        float v;
        for (int i = 0; i < 64 && qd::sf2ReadFrame(sf.samples, r, pos, dir, 37.5, v); ++i) {
        }
        // The note as the voice plays it: every layer of the key, held, released, cut.
        qd::SfVoice voice;
        qd::sfVoiceStart(voice, sf, r.presetIndex, r.keyHi, r.velHi, 44100);
        qd::sfVoiceNoteOff(voice, 300);
        float block[256] = {};
        for (int b = 0; b < 8 && !qd::sfVoiceFinished(voice); ++b) {
            if (b == 5) qd::sfVoiceCut(voice);
            qd::sfVoiceRender(voice, block, 256, 0.6f);
            for (float x : block)
                if (!(x == x) || x > 1e30f || x < -1e30f) __builtin_trap();
        }
    }
    return 0;
}
