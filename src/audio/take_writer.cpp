#include "audio/take_writer.h"

#include <sndfile.h>

#include <chrono>
#include <vector>

namespace qd {

namespace {

void writeLoop(TakeWriter& w, AudioInput& in, SNDFILE* f) {
    const int ch = in.channels;
    std::vector<float> chunk(size_t(in.rate) * size_t(ch) / 10);  // a tenth of a second at a time
    auto lastSync = std::chrono::steady_clock::now();
    for (bool last = false; !last;) {
        last = w.stopping.load(std::memory_order_acquire);  // one more pass empties the ring
        for (size_t n; (n = in.ring.pop(chunk.data(), chunk.size() - chunk.size() % size_t(ch))) > 0;) {
            const sf_count_t frames = sf_count_t(n / size_t(ch));
            if (sf_writef_float(f, chunk.data(), frames) != frames) {
                w.error = sf_strerror(f);
                w.failed.store(true, std::memory_order_release);
                in.stopTaking();
                return;
            }
            w.written.fetch_add(uint64_t(frames), std::memory_order_release);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSync > std::chrono::seconds(1)) {
            sf_write_sync(f);
            lastSync = now;
        }
        if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool TakeWriter::start(AudioInput& in, const std::string& p, std::string& msg) {
    finish();
    SF_INFO info{};
    info.samplerate = in.rate;
    info.channels = in.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    if (!f) {
        msg = "Cannot write the take '" + p + "': " + sf_strerror(nullptr);
        return false;
    }
    // The header says how long the file is after every write: a file cut short by a crash still reads.
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    path = p;
    error.clear();
    written.store(0);
    failed.store(false);
    stopping.store(false);
    in.startTaking();
    thread = std::thread([this, &in, f] {
        writeLoop(*this, in, f);
        sf_close(f);
    });
    return true;
}

bool TakeWriter::finish() {
    if (!thread.joinable()) return !failed.load();
    stopping.store(true, std::memory_order_release);
    thread.join();
    return !failed.load();
}

}  // namespace qd
