#include "model/midi_file.h"

#include <algorithm>
#include <cstdio>

#include "model/byte_order.h"
#include "model/file_io.h"

namespace qd {

namespace {

// A cursor over one chunk; every read checks the bytes are there.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    size_t left() const { return size_t(end - p); }
    bool byte(uint8_t& v) {
        if (p >= end) return false;
        v = *p++;
        return true;
    }
    // Variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
    bool vlq(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool fail(std::string& msg, const char* fmt, long long a = 0, long long b = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    msg = std::string("MIDI file: ") + buf;
    return false;
}

// Notes sounding on one key and channel, oldest first (`head` is the oldest).
struct OpenNotes {
    std::vector<size_t> idx;
    size_t head = 0;
};

// Parses one track chunk into `t`; tempos and time signatures go to `f`.
bool readTrack(Reader r, int number, MidiFile& f, MidiFileTrack& t, int64_t& lastTick, std::string& msg) {
    std::vector<OpenNotes> open(16 * 128);
    int64_t tick = 0;
    uint8_t status = 0;  // running status; 0 none
    bool named = false;
    while (r.left() > 0) {
        uint32_t delta;
        if (!r.vlq(delta)) return fail(msg, "track %lld: a delta time is cut off or longer than four bytes", number);
        tick += delta;
        uint8_t b;
        if (!r.byte(b)) return fail(msg, "track %lld ends inside an event", number);
        if (b == 0xFF) {  // meta event
            uint8_t type;
            uint32_t len;
            if (!r.byte(type) || !r.vlq(len) || len > r.left())
                return fail(msg, "track %lld: a meta event runs past the end of its track", number);
            const uint8_t* d = r.p;
            r.p += len;
            status = 0;
            if (type == 0x2F) break;  // end of track
            if (type == 0x03 && !named) {
                t.name.assign(reinterpret_cast<const char*>(d), std::min<size_t>(len, 256));
                named = true;
            } else if (type == 0x51 && len == 3) {
                const uint32_t us = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
                if (us > 0) f.tempos.push_back({tick, us});
            } else if (type == 0x58 && len >= 2 && d[0] > 0 && d[1] <= 6) {
                f.timeSigs.push_back({tick, d[0], 1 << d[1]});
            }
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {  // system exclusive, skipped
            uint32_t len;
            if (!r.vlq(len) || len > r.left())
                return fail(msg, "track %lld: a system exclusive message runs past the end of its track", number);
            r.p += len;
            status = 0;
            continue;
        }
        if (b > 0xF0) return fail(msg, "track %lld: event 0x%llX has no place in a MIDI file", number, b);
        uint8_t d1;
        if (b & 0x80) {
            status = b;
            if (!r.byte(d1)) return fail(msg, "track %lld ends inside an event", number);
        } else {
            if (!status) return fail(msg, "track %lld: a data byte comes before any status byte", number);
            d1 = b;
        }
        const int kind = status >> 4, ch = status & 15;
        uint8_t d2 = 0;
        if (kind != 0xC && kind != 0xD && !r.byte(d2)) return fail(msg, "track %lld ends inside an event", number);
        d1 &= 0x7F;
        d2 &= 0x7F;
        if (kind == 0x9 && d2 > 0) {
            OpenNotes& o = open[size_t(ch) * 128 + d1];
            o.idx.push_back(t.notes.size());
            t.notes.push_back({tick, tick, ch, d1, d2});
        } else if (kind == 0x8 || kind == 0x9) {
            OpenNotes& o = open[size_t(ch) * 128 + d1];
            if (o.head < o.idx.size()) t.notes[o.idx[o.head++]].end = tick;
        } else if (kind == 0xC) {
            t.programs.push_back({tick, ch, d1});
        }
    }
    // Notes still sounding end with the track.
    for (OpenNotes& o : open)
        for (size_t i = o.head; i < o.idx.size(); ++i) t.notes[o.idx[i]].end = tick;
    t.endTick = tick;
    lastTick = std::max(lastTick, tick);
    return true;
}

}  // namespace

MidiTempoMap::MidiTempoMap(const MidiFile& f) {
    if (f.smpteFps > 0) {
        const double fps = f.smpteFps == 29 ? 30000.0 / 1001.0 : double(f.smpteFps);
        segments.push_back({0, 0.0, 1.0 / (fps * std::max(1, f.division))});
        return;
    }
    const double perQuarter = 1.0 / (1e6 * std::max(1, f.division));
    segments.push_back({0, 0.0, 500000.0 * perQuarter});
    for (const MidiTempo& t : f.tempos) {
        Segment& last = segments.back();
        const double spt = double(t.usPerQuarter) * perQuarter;
        if (t.tick == last.tick) {
            last.secPerTick = spt;  // a later event at the same tick wins
            continue;
        }
        segments.push_back({t.tick, last.sec + double(t.tick - last.tick) * last.secPerTick, spt});
    }
}

double MidiTempoMap::seconds(int64_t tick) const {
    auto it = std::upper_bound(segments.begin(), segments.end(), tick,
                               [](int64_t v, const Segment& s) { return v < s.tick; });
    const Segment& s = it == segments.begin() ? segments.front() : *(it - 1);
    return s.sec + double(tick - s.tick) * s.secPerTick;
}

bool midiReadMemory(const uint8_t* data, size_t size, MidiFile& out, std::string& msg) {
    out = MidiFile{};
    msg.clear();
    if (size > kMidiMaxFileBytes) return fail(msg, "%lld bytes is more than the %lld MiB a MIDI file may have", (long long)size, (long long)(kMidiMaxFileBytes >> 20));
    if (size < 14 || be32(data) != 0x4D546864u) return fail(msg, "not a Standard MIDI File (no MThd header)");
    const uint32_t hlen = be32(data + 4);
    if (hlen < 6 || hlen > size - 8) return fail(msg, "the header chunk claims %lld bytes", hlen);
    const int format = int(be16(data + 8)), ntrks = int(be16(data + 10)), div = int(be16(data + 12));
    if (format > 1) return fail(msg, "format %lld is not read (only formats 0 and 1)", format);
    if (ntrks == 0) return fail(msg, "the file has no tracks");
    if (ntrks > kMidiMaxTracks) return fail(msg, "%lld tracks is more than the %lld this reader takes", ntrks, kMidiMaxTracks);
    if (div & 0x8000) {
        const int fps = -int(int8_t(div >> 8)), tpf = div & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0)
            return fail(msg, "time division 0x%llX is neither ticks per quarter nor a frame rate", div);
        out.smpteFps = fps;
        out.division = tpf;
    } else {
        if (div == 0) return fail(msg, "time division 0 (no ticks per quarter note)");
        out.division = div;
    }
    out.format = format;
    // Every track needs at least its 8-byte chunk header: a count the file cannot hold
    // is refused before anything is sized by it.
    size_t pos = 8 + size_t(hlen);
    if (size_t(ntrks) * 8 > size - pos) return fail(msg, "the header names %lld tracks; the file is too short to hold them", ntrks);
    out.tracks.reserve(size_t(ntrks));
    int64_t lastTick = 0;
    while (int(out.tracks.size()) < ntrks && size - pos >= 8) {
        const uint32_t len = be32(data + pos + 4);
        const bool isTrack = be32(data + pos) == 0x4D54726Bu;  // "MTrk"
        pos += 8;
        if (len > size - pos)
            return fail(msg, "a chunk claims %lld bytes where %lld remain", len, (long long)(size - pos));
        if (isTrack) {
            out.tracks.emplace_back();
            Reader r{data + pos, data + pos + len};
            if (!readTrack(r, int(out.tracks.size()), out, out.tracks.back(), lastTick, msg)) return false;
        }  // chunks of other kinds are skipped
        pos += len;
    }
    if (out.tracks.empty()) return fail(msg, "no track chunk (MTrk) found");
    std::stable_sort(out.tempos.begin(), out.tempos.end(), [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    std::stable_sort(out.timeSigs.begin(), out.timeSigs.end(),
                     [](const MidiTimeSig& a, const MidiTimeSig& b) { return a.tick < b.tick; });
    const double seconds = MidiTempoMap(out).seconds(lastTick);
    if (seconds > kMidiMaxSeconds)
        return fail(msg, "its events run to %lld hours; more than %lld hours is refused", (long long)(seconds / 3600),
                    (long long)(kMidiMaxSeconds / 3600));
    for (MidiFileTrack& t : out.tracks)
        std::stable_sort(t.notes.begin(), t.notes.end(),
                         [](const MidiFileNote& a, const MidiFileNote& b) { return a.start < b.start; });
    return true;
}

bool midiReadFile(const std::string& path, MidiFile& out, std::string& msg) {
    std::vector<uint8_t> bytes;
    bool tooBig = false;
    if (!readFileBytesLimited(path, bytes, kMidiMaxFileBytes, &tooBig)) {
        if (tooBig) return fail(msg, "larger than the %lld MiB a MIDI file may have", (long long)(kMidiMaxFileBytes >> 20));
        msg = "MIDI file: cannot read " + path;
        return false;
    }
    return midiReadMemory(bytes.data(), bytes.size(), out, msg);
}

// ---- writing ------------------------------------------------------------------

namespace {

// (push_back rather than an insert of a braced list, which GCC 12 warns about wrongly)
void putBytes(std::vector<uint8_t>& b, std::initializer_list<uint8_t> bytes) {
    for (uint8_t x : bytes) b.push_back(x);
}

void putVlq(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t tmp[4];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while ((v >>= 7) && n < 4) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) b.push_back(tmp[--n]);
}

struct Event {
    int64_t tick;
    int order;   // at one tick: meta 0, program 1, note-off 2, note-on 3, a zero-length note's off 4
    size_t seq;  // then in the order they were added
    uint8_t bytes[8];
    int n;
};

std::vector<uint8_t> trackBytes(const MidiFile& f, size_t index) {
    const MidiFileTrack& t = f.tracks[index];
    std::vector<Event> ev;
    ev.reserve(4 + f.tempos.size() + f.timeSigs.size() + t.programs.size() + 2 * t.notes.size());
    auto add = [&](int64_t tick, int order, std::initializer_list<uint8_t> b) {
        Event e{std::max<int64_t>(tick, 0), order, ev.size(), {}, 0};
        for (uint8_t x : b) e.bytes[e.n++] = x;
        ev.push_back(e);
    };
    if (index == 0) {
        for (const MidiTimeSig& s : f.timeSigs) {
            int dd = 0;
            while ((1 << dd) < s.den && dd < 6) ++dd;
            add(s.tick, 0, {0xFF, 0x58, 4, uint8_t(std::clamp(s.num, 1, 255)), uint8_t(dd), 24, 8});
        }
        for (const MidiTempo& m : f.tempos) {
            const uint32_t us = std::clamp<uint32_t>(m.usPerQuarter, 1, 0xFFFFFF);
            add(m.tick, 0, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
        }
    }
    for (const MidiProgramChange& p : t.programs)
        add(p.tick, 1, {uint8_t(0xC0 | (p.channel & 15)), uint8_t(p.program & 0x7F)});
    int64_t end = t.endTick;
    for (const MidiFileNote& n : t.notes) {
        const uint8_t ch = uint8_t(n.channel & 15), key = uint8_t(n.key & 0x7F);
        add(n.start, 3, {uint8_t(0x90 | ch), key, uint8_t(std::clamp(n.velocity, 1, 127))});
        // A note of no length ends after it starts, every other note-off comes
        // before the note-ons of its tick (a key struck again right away).
        add(std::max(n.end, n.start), n.end > n.start ? 2 : 4, {uint8_t(0x90 | ch), key, 0});
        end = std::max(end, n.end);
    }
    std::sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    std::vector<uint8_t> out;
    out.reserve(16 + t.name.size() + ev.size() * 5);
    if (!t.name.empty()) {
        const size_t len = std::min<size_t>(t.name.size(), 0x0FFFFFFF);
        putBytes(out, {0x00, 0xFF, 0x03});
        putVlq(out, uint32_t(len));
        out.insert(out.end(), t.name.begin(), t.name.begin() + long(len));
    }
    int64_t at = 0;
    uint8_t running = 0;
    auto gap = [&](int64_t tick) {
        // A gap wider than one delta time can say is bridged by empty text events.
        while (tick - at > 0x0FFFFFFF) {
            putVlq(out, 0x0FFFFFFF);
            putBytes(out, {0xFF, 0x01, 0x00});
            at += 0x0FFFFFFF;
            running = 0;
        }
        putVlq(out, uint32_t(tick - at));
        at = tick;
    };
    for (const Event& e : ev) {
        gap(e.tick);
        int from = 0;
        if (e.bytes[0] == 0xFF) {
            running = 0;
        } else if (e.bytes[0] == running) {
            from = 1;
        } else {
            running = e.bytes[0];
        }
        for (int i = from; i < e.n; ++i) out.push_back(e.bytes[i]);
    }
    gap(std::max(end, at));
    putBytes(out, {0xFF, 0x2F, 0x00});
    return out;
}

}  // namespace

std::vector<uint8_t> midiWriteBytes(const MidiFile& f) {
    std::vector<uint8_t> out;
    putTag(out, "MThd");
    putBe32(out, 6);
    putBe16(out, f.format == 0 && f.tracks.size() == 1 ? 0 : 1);
    putBe16(out, uint32_t(f.tracks.size()));
    if (f.smpteFps > 0)
        putBe16(out, uint32_t(uint8_t(-f.smpteFps)) << 8 | uint32_t(std::clamp(f.division, 1, 255)));
    else
        putBe16(out, uint32_t(std::clamp(f.division, 1, 0x7FFF)));
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        const std::vector<uint8_t> t = trackBytes(f, i);
        putTag(out, "MTrk");
        putBe32(out, uint32_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

}  // namespace qd
