// Recording from the sound card: SDL's capture device, the level of what comes
// in, and a lock-free ring from the capture callback to the thread that writes
// the take (the callback never allocates, waits or writes a file).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

// Samples from one producer thread to one consumer thread; a push into a full
// ring keeps what fits and counts the rest as lost.
struct SampleRing {
    std::vector<float> buf;  // a power of two long, sized before use
    std::atomic<size_t> head{0}, tail{0};
    std::atomic<uint64_t> lost{0};

    void reset(size_t capacity);  // not while either side runs
    size_t push(const float* v, size_t n);
    size_t pop(float* v, size_t max);
};

struct AudioInput {
    uint32_t device = 0;  // SDL's device id, 0 when closed
    std::string name;     // as chosen ("" = the system's default)
    int channels = 1;     // 1 or 2
    int rate = 44100;
    int bufferFrames = 0;
    std::atomic<float> level[2] = {0.0f, 0.0f};  // the last block's peak per channel
    // While set, the callback hands what it captures to `ring`, and the blocks of
    // the first second set `firstFrameAt` (steady seconds at which the first frame came in).
    std::atomic<bool> taking{false};
    std::atomic<double> firstFrameAt{0};
    std::atomic<uint64_t> taken{0};  // frames handed over since taking began
    SampleRing ring;

    AudioInput() = default;
    ~AudioInput() { close(); }
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    bool open(const std::string& deviceName, int channels, int bufferFrames, std::string& msg);
    void close();
    bool isOpen() const { return device != 0; }
    // Starts handing over (the ring emptied first) / stops.
    void startTaking();
    void stopTaking() { taking.store(false, std::memory_order_release); }

    // What the capture callback does with one block (also the tests' way in).
    void take(const float* interleaved, int frames, double now);
};

// The capture devices SDL lists.
std::vector<std::string> audioInputDevices();

}  // namespace qd
