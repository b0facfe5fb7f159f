// Writes a take to its WAV file while it is recorded: a thread empties the
// input's ring every few milliseconds and writes it out, the header brought up
// to date with every write and the file synced to the disk every second, so a
// crash or a power cut loses at most the last second. A write that fails (a
// full disk) stops the take and keeps what was written.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "audio/audio_input.h"

namespace qd {

struct TakeWriter {
    std::string path;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> written{0};  // frames in the file
    std::string error;                 // why it failed (read after finish)

    ~TakeWriter() { finish(); }

    // Creates `path` (32-bit float WAV of the input's channels and rate) and starts writing what `in` takes.
    bool start(AudioInput& in, const std::string& path, std::string& msg);
    // Writes what is left in the ring, closes the file and joins. True when nothing failed.
    bool finish();
    bool running() const { return thread.joinable(); }
};

}  // namespace qd
