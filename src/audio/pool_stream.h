// Mono frames at a file's rate into pool samples at 44100 Hz: band-limited
// resampling with libsoxr, whole or streamed block by block as a decoder produces them.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

struct soxr;

namespace qd {

// The one rate of the sample pool and the engine.
inline constexpr unsigned kPoolRate = 44100;

// Band-limited resampling of mono `in` at `nativeRate` to 44100 Hz (libsoxr, high
// quality: flat to 91 % of the lower Nyquist frequency, images and aliases more than
// 120 dB down, its delay compensated); floor(n * 44100 / nativeRate) samples, the
// filter's last outputs cut or zeros added to make that length.
std::vector<float> resampleToPool(const std::vector<float>& in, unsigned nativeRate);

struct SoxrCloser {
    void operator()(soxr* s) const;
};

// The same conversion in one pass over frames handed over block by block, as the
// decoders produce them: non-finite values read as 0, levels are limited to +-16, and
// the output is exactly resampleToPool's, whatever the block sizes. It writes either
// into a vector that grows (`grow`) or into a fixed range (`dst`, `room`).
struct PoolStream {
    bool copy = true;        // the source already runs at 44100 Hz (or is kept at its rate)
    double step = 1;         // source frames per output sample
    long long next = 0;      // index of the next output sample
    long long first = 0;     // source index of the first frame handed over
    long long taken = 0;     // frames handed over so far
    std::vector<float> window;  // slot 0 unused, then the current block
    std::vector<float> out;     // the resampler's output for one block
    std::unique_ptr<soxr, SoxrCloser> resampler;  // null when copying
    std::vector<float>* grow = nullptr;
    float* dst = nullptr;
    size_t room = 0, wrote = 0;

    // keepRate: frames pass unresampled (still cleaned).
    PoolStream(unsigned nativeRate, bool keepRate = false, size_t maxBlock = 65536);
    // Output length for `frames` source frames.
    size_t lengthFor(long long frames) const;
    // Starts at source frame `from` (a stream that copies; one that resamples starts
    // at 0, as its filter needs what came before).
    void startAt(long long from);
    void writeInto(std::vector<float>& v);  // appends to `v`
    void writeInto(float* range, size_t size);
    // Room for `m` frames (the window grows past the largest block if it must); hand
    // them over with put(m).
    float* slot(size_t m);
    void put(size_t m);
    // The source ended after the frames handed over: the last outputs, and the
    // length cut to lengthFor(first + taken). A growing vector gets its final size.
    void finish();
    // Room for `n` more outputs (fewer at the end of a fixed range).
    float* outRoom(size_t n, size_t& got);
    // Appends `n` outputs, as many as there is room for.
    void emit(const float* v, size_t n);
};

// Hands `m` frames to `s` and, if not null, to `sr` (each filled through its own
// slot): the two channels of a stereo file, resampled side by side on two threads
// when both resample a block worth a thread. The outputs are those of two put()s.
void putPair(PoolStream& s, PoolStream* sr, size_t m);

// Reserves room for `n` values, backed by huge pages where the system gives them on
// request: first touching 100 MB in 4 KiB pages costs a page fault each, which on a
// virtual machine is about a third of a long file's import.
void reserveHuge(std::vector<float>& v, size_t n);

}  // namespace qd
