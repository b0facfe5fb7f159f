#include "instruments/soundfont.h"

#include <sys/stat.h>

#include "model/file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/paths.h"

namespace qd {

namespace {

// More regions than any real bank holds; a hostile file with many zones
// pointing at large instruments would otherwise multiply its way to gigabytes.
constexpr size_t kMaxRegions = size_t(1) << 18;
// Likewise a bound on the preset-zone x instrument-zone pairs visited, so that
// zones that all fail to make a region cannot keep the loader busy for hours.
constexpr size_t kMaxZoneVisits = size_t(1) << 26;
// Bag and generator indices may overlap between records; these bound the
// instrument zones kept and the generators read in total.
constexpr size_t kMaxInstZones = size_t(1) << 21;
constexpr size_t kMaxGenReads = size_t(1) << 26;

// A bounded view of bytes. Every read checks the bounds; a field that does
// not fit reads as 0.
struct Span {
    const uint8_t* p = nullptr;
    size_t n = 0;

    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint32_t u8(size_t off) const { return has(off, 1) ? p[off] : 0; }
    uint32_t u16(size_t off) const { return has(off, 2) ? uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 : 0; }
    uint32_t u32(size_t off) const {
        return has(off, 4) ? uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 |
                                 uint32_t(p[off + 3]) << 24
                           : 0;
    }
    bool is(size_t off, const char* id) const { return has(off, 4) && std::memcmp(p + off, id, 4) == 0; }
    Span sub(size_t off, size_t len) const {
        if (off > n) return {};
        return {p + off, std::min(len, n - off)};
    }
    std::string name(size_t off) const {  // 20-byte zero-padded name
        std::string s;
        for (size_t i = 0; i < 20 && has(off + i, 1) && p[off + i]; ++i) s += char(p[off + i]);
        return s;
    }
};

// Finds the first chunk with `id` in a sequence of chunks; for "LIST" chunks
// `listType` must match the list type too (the returned body follows it).
Span findChunk(Span s, const char* id, const char* listType = nullptr) {
    size_t off = 0;
    while (s.has(off, 8)) {
        const uint32_t size = s.u32(off + 4);
        if (size > s.n - off - 8) break;
        const Span body = s.sub(off + 8, size);
        if (s.is(off, id)) {
            if (!listType) return body;
            if (body.is(0, listType)) return body.sub(4, body.n);
        }
        off += 8 + size_t(size) + (size & 1);
    }
    return {};
}

struct SampleHeader {
    std::string name;
    uint32_t start, end, loopStart, loopEnd, rate;
    int pitch;
    int correction;  // cents
    uint32_t type;
};

struct NamedRecord {  // instrument or preset header
    std::string name;
    uint32_t bag;
    int preset = 0, bank = 0;
};

struct Gen {
    uint32_t op, amount;
};

// Coarse tune (semitones), fine tune (cents) and scale tuning (cents per key),
// each with a flag saying whether the zone sets it.
struct Tuning {
    int value[3] = {0, 0, 0};
    bool set[3] = {false, false, false};

    bool read(const Gen& g) {
        const int slot = g.op == 51 ? 0 : g.op == 52 ? 1 : g.op == 56 ? 2 : -1;
        if (slot < 0) return false;
        value[slot] = int16_t(uint16_t(g.amount));
        set[slot] = true;
        return true;
    }
    // Values this zone does not set come from the global zone.
    Tuning over(const Tuning& global) const {
        Tuning t = *this;
        for (int i = 0; i < 3; ++i)
            if (!t.set[i]) {
                t.value[i] = global.value[i];
                t.set[i] = global.set[i];
            }
        return t;
    }
};

// The generators of SfShape, by generator number, with their default and range.
struct ShapeGen {
    int op;
    int SfShape::*field;
    int lo, hi;
};
constexpr ShapeGen kShapeGens[] = {
    {7, &SfShape::modEnvToPitch, -12000, 12000},  {8, &SfShape::filterFc, 1500, 13500},
    {9, &SfShape::filterQ, 0, 960},               {11, &SfShape::modEnvToFilterFc, -12000, 12000},
    {17, &SfShape::pan, -500, 500},               {25, &SfShape::modDelay, -12000, 5000},
    {26, &SfShape::modAttack, -12000, 8000},      {27, &SfShape::modHold, -12000, 5000},
    {28, &SfShape::modDecay, -12000, 8000},       {29, &SfShape::modSustain, 0, 1000},
    {30, &SfShape::modRelease, -12000, 8000},     {31, &SfShape::keyToModHold, -1200, 1200},
    {32, &SfShape::keyToModDecay, -1200, 1200},   {33, &SfShape::volDelay, -12000, 5000},
    {34, &SfShape::volAttack, -12000, 8000},      {35, &SfShape::volHold, -12000, 5000},
    {36, &SfShape::volDecay, -12000, 8000},       {37, &SfShape::volSustain, 0, 1440},
    {38, &SfShape::volRelease, -12000, 8000},     {39, &SfShape::keyToVolHold, -1200, 1200},
    {40, &SfShape::keyToVolDecay, -1200, 1200},   {48, &SfShape::attenuation, 0, 1440},
    {57, &SfShape::exclusiveClass, 0, 127},
    {5, &SfShape::modLfoToPitch, -12000, 12000},  {6, &SfShape::vibLfoToPitch, -12000, 12000},
    {10, &SfShape::modLfoToFilterFc, -12000, 12000}, {13, &SfShape::modLfoToVolume, -960, 960},
    {21, &SfShape::modLfoDelay, -12000, 5000},    {22, &SfShape::modLfoFreq, -16000, 4500},
    {23, &SfShape::vibLfoDelay, -12000, 5000},    {24, &SfShape::vibLfoFreq, -16000, 4500},
};
// Generators a preset may not set (sample addresses, modes, class, root key).
constexpr bool presetMaySet(int op) { return op != 57; }

// The shaping generators one zone sets.
struct ShapeValues {
    int value[61] = {};
    uint64_t set = 0;
    bool read(const Gen& g) {
        for (const ShapeGen& s : kShapeGens)
            if (uint32_t(s.op) == g.op) {
                value[s.op] = int16_t(uint16_t(g.amount));
                set |= uint64_t(1) << s.op;
                return true;
            }
        return false;
    }
    bool has(int op) const { return set >> op & 1; }
};

// The instrument zone's values over its global zone's over the defaults, plus the
// preset zone's over its global zone's, clamped.
SfShape combineShape(const ShapeValues& inst, const ShapeValues* instGlobal, const ShapeValues& preset,
                     const ShapeValues& presetGlobal) {
    SfShape out;
    for (const ShapeGen& g : kShapeGens) {
        long v = out.*g.field;
        if (inst.has(g.op)) v = inst.value[g.op];
        else if (instGlobal && instGlobal->has(g.op)) v = instGlobal->value[g.op];
        if (presetMaySet(g.op)) {
            if (preset.has(g.op)) v += preset.value[g.op];
            else if (presetGlobal.has(g.op)) v += presetGlobal.value[g.op];
        }
        out.*g.field = int(std::clamp<long>(v, g.lo, g.hi));
    }
    return out;
}

struct InstZone {
    int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    int64_t sample = -1;
    int modes = 0;
    int root = -1;
    int offsets[4] = {0, 0, 0, 0};  // start, end, loop start, loop end
    Tuning tuning;
    ShapeValues shape;
};

struct PresetZone {
    int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    int64_t inst = -1;
    Tuning tuning;
    ShapeValues shape;
};

void readRange(uint32_t amount, int& lo, int& hi) {
    lo = int(amount & 0xFF);
    hi = int(amount >> 8 & 0xFF);
    if (lo > hi) std::swap(lo, hi);
}

std::vector<uint32_t> readBags(Span s) {
    std::vector<uint32_t> v;
    v.reserve(s.n / 4);
    for (size_t off = 0; s.has(off, 4); off += 4) v.push_back(s.u16(off));
    return v;
}

std::vector<Gen> readGens(Span s) {
    std::vector<Gen> v;
    v.reserve(s.n / 4);
    for (size_t off = 0; s.has(off, 4); off += 4) {
        Gen g{s.u16(off), s.u16(off + 2)};
        v.push_back(g);
        if (g.op == 0 && g.amount == 0) break;
    }
    return v;
}

// Records of `size` bytes with a name and a 16-bit bag index at `bagOff`, the
// terminal record included (its bag index ends the previous record's zones).
std::vector<NamedRecord> readNamed(Span s, size_t size, size_t bagOff, bool preset) {
    std::vector<NamedRecord> raw;
    for (size_t off = 0; s.has(off, size); off += size) {
        NamedRecord r;
        r.name = s.name(off);
        if (preset) {
            r.preset = int(s.u16(off + 20));
            r.bank = int(s.u16(off + 22));
        }
        r.bag = s.u16(off + bagOff);
        raw.push_back(std::move(r));
    }
    return raw;
}

// Generator lists of the zones of raw record r: pairs [genBegin, genEnd).
// `budget` bounds the bags visited over all calls (ranges may overlap in a damaged file).
template <class F>
void forZones(const std::vector<NamedRecord>& raw, size_t r, const std::vector<uint32_t>& bags, size_t genCount,
              size_t& budget, F fn) {
    const size_t bagBegin = raw[r].bag;
    size_t bagEnd = r + 1 < raw.size() ? raw[r + 1].bag : bags.size();
    bagEnd = std::min(bagEnd, bags.size());
    for (size_t b = bagBegin; b < bagEnd && budget > 0; ++b, --budget) {
        size_t g0 = std::min<size_t>(bags[b], genCount);
        size_t g1 = b + 1 < bags.size() ? std::min<size_t>(bags[b + 1], genCount) : genCount;
        fn(g0, g1);
    }
}

bool fail(char* msg, size_t msgSize, const char* text) {
    if (msg && msgSize) std::snprintf(msg, msgSize, "%s", text);
    return false;
}

}  // namespace

bool sf2LoadMemory(const uint8_t* data, size_t size, SoundFont& sf, char* msg, size_t msgSize) {
    if (msg && msgSize) msg[0] = 0;
    const Span file{data, data ? size : 0};
    if (file.n < 12 || !file.is(0, "RIFF")) return fail(msg, msgSize, "Not a RIFF file");
    if (!file.is(8, "sfbk")) return fail(msg, msgSize, "Not a SoundFont (missing 'sfbk')");
    const Span top = file.sub(12, file.n);

    const Span sdta = findChunk(top, "LIST", "sdta");
    const Span smpl = findChunk(sdta, "smpl");
    if (!smpl.p) return fail(msg, msgSize, "SoundFont has no 'smpl' sample data");

    SoundFont out;
    out.samples.resize(smpl.n / 2);
    for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = float(int16_t(uint16_t(smpl.u16(2 * i)))) / 32768.0f;

    const Span pdta = findChunk(top, "LIST", "pdta");
    const Span shdr = findChunk(pdta, "shdr");
    if (!pdta.p || !shdr.p) return fail(msg, msgSize, "SoundFont has no 'shdr' headers");

    std::vector<SampleHeader> headers;
    for (size_t off = 0; shdr.has(off, 46); off += 46) {
        SampleHeader h;
        h.name = shdr.name(off);
        if (h.name == "EOS") continue;
        h.start = shdr.u32(off + 20);
        h.end = shdr.u32(off + 24);
        h.loopStart = shdr.u32(off + 28);
        h.loopEnd = shdr.u32(off + 32);
        h.rate = shdr.u32(off + 36);
        h.pitch = int(shdr.u8(off + 40));
        h.correction = int(int8_t(uint8_t(shdr.u8(off + 41))));
        h.type = shdr.u16(off + 44);
        headers.push_back(std::move(h));
    }
    if (headers.empty()) return fail(msg, msgSize, "SoundFont has no usable samples");

    // Instruments and their zones.
    const std::vector<NamedRecord> instRaw = readNamed(findChunk(pdta, "inst"), 22, 20, false);
    const std::vector<uint32_t> ibags = readBags(findChunk(pdta, "ibag"));
    const std::vector<Gen> igens = readGens(findChunk(pdta, "igen"));
    std::vector<std::vector<InstZone>> instruments;
    size_t zoneCount = 0, genReads = 0, bagBudget = kMaxGenReads;  // shared by the instrument lists
    for (size_t r = 0; r < instRaw.size(); ++r) {
        if (instRaw[r].name == "EOI") continue;
        std::vector<InstZone> zones;
        forZones(instRaw, r, ibags, igens.size(), bagBudget, [&](size_t g0, size_t g1) {
            if (++zoneCount > kMaxInstZones) return;
            InstZone z;
            for (size_t g = g0; g < g1 && ++genReads <= kMaxGenReads; ++g) {
                const Gen& gen = igens[g];
                if (gen.op == 0 && gen.amount == 0) break;
                switch (gen.op) {
                    case 0: case 1: case 2: case 3: z.offsets[gen.op] = int16_t(uint16_t(gen.amount)); break;
                    case 43: readRange(gen.amount, z.keyLo, z.keyHi); break;
                    case 44: readRange(gen.amount, z.velLo, z.velHi); break;
                    case 53: z.sample = gen.amount; break;
                    case 54: z.modes = int(gen.amount & 3); break;
                    case 58: z.root = int16_t(uint16_t(gen.amount)); break;
                    default:
                        if (!z.tuning.read(gen)) z.shape.read(gen);
                        break;
                }
            }
            zones.push_back(z);
        });
        instruments.push_back(std::move(zones));
    }

    // Presets.
    const std::vector<NamedRecord> presetRaw = readNamed(findChunk(pdta, "phdr"), 38, 24, true);
    const std::vector<uint32_t> pbags = readBags(findChunk(pdta, "pbag"));
    const std::vector<Gen> pgens = readGens(findChunk(pdta, "pgen"));
    int presetCount = 0;
    for (const NamedRecord& r : presetRaw)
        if (r.name != "EOP") {
            ++presetCount;
            out.presets.push_back({r.name, r.bank, r.preset});
        }
    out.presetCount = presetCount;
    if (presetCount == 0) return fail(msg, msgSize, "SoundFont has no presets");

    const int64_t pool = int64_t(out.samples.size());
    int presetIndex = -1;
    size_t visits = 0, presetBagBudget = kMaxGenReads, presetGenReads = 0;
    for (size_t r = 0; r < presetRaw.size() && out.regions.size() < kMaxRegions && visits < kMaxZoneVisits; ++r) {
        const NamedRecord& ph = presetRaw[r];
        if (ph.name == "EOP") continue;
        ++presetIndex;
        Tuning presetGlobal;  // tuning of the preset's global zone (its first zone, without instrument)
        ShapeValues presetGlobalShape;
        bool firstZone = true;
        forZones(presetRaw, r, pbags, pgens.size(), presetBagBudget, [&](size_t g0, size_t g1) {
            PresetZone pz;
            for (size_t g = g0; g < g1 && ++presetGenReads <= kMaxGenReads; ++g) {
                const Gen& gen = pgens[g];
                if (gen.op == 0 && gen.amount == 0) break;
                if (gen.op == 43) readRange(gen.amount, pz.keyLo, pz.keyHi);
                else if (gen.op == 44) readRange(gen.amount, pz.velLo, pz.velHi);
                else if (gen.op == 41) pz.inst = gen.amount;
                else if (!pz.tuning.read(gen)) pz.shape.read(gen);
            }
            const bool wasFirst = firstZone;
            firstZone = false;
            if (pz.inst < 0 && wasFirst) {
                presetGlobal = pz.tuning;
                presetGlobalShape = pz.shape;
            }
            if (pz.inst < 0 || pz.inst >= int64_t(instruments.size())) return;
            const Tuning presetTuning = pz.tuning.over(presetGlobal);
            const std::vector<InstZone>& zones = instruments[size_t(pz.inst)];
            for (size_t zi = 0; zi < zones.size() && out.regions.size() < kMaxRegions; ++zi) {
                if (++visits > kMaxZoneVisits) return;
                const InstZone& z = zones[zi];
                if (z.sample < 0 || z.sample >= int64_t(headers.size())) continue;
                const SampleHeader& h = headers[size_t(z.sample)];
                // ROM samples (bit 15), bit 14, and compressed (Vorbis) samples hold no 16-bit PCM.
                if (h.type & (0x8000u | 0x4000u | 0x0010u)) {
                    ++out.skipped;
                    continue;
                }
                const int keyLo = std::max(pz.keyLo, z.keyLo), keyHi = std::min(pz.keyHi, z.keyHi);
                const int velLo = std::max(pz.velLo, z.velLo), velHi = std::min(pz.velHi, z.velHi);
                if (keyLo > keyHi || velLo > velHi) continue;

                const InstZone& first = zones[0];
                int off[4] = {z.offsets[0], z.offsets[1], z.offsets[2], z.offsets[3]};
                int modes = z.modes, root = z.root;
                // Only a global zone (a first zone without a sample) supplies defaults.
                if (zi != 0 && first.sample < 0) {
                    for (int i = 0; i < 4; ++i) off[i] += first.offsets[i];
                    if (modes == 0) modes = first.modes;
                    if (root < 0) root = first.root;
                }
                const int64_t start = std::max<int64_t>(int64_t(h.start) + off[0], 0);
                const int64_t end = std::min<int64_t>(int64_t(h.end) + 1 + off[1], pool);
                if (start >= end) continue;
                SfRegion reg;
                // The loop end, like the sample end, names the first point after
                // it: the loop is loopEnd - loopStart points long (one more would
                // flatten a 100-point loop by 17 cents).
                const int64_t ls = std::max<int64_t>(int64_t(h.loopStart) + off[2], start);
                const int64_t le = std::min<int64_t>(int64_t(h.loopEnd) + off[3], end);
                if (ls < le) {
                    reg.loopStart = uint32_t(ls);
                    reg.loopEnd = uint32_t(le);
                    reg.loopMode = modes == 3 ? 3 : (modes == 1 || modes == 2) ? 1 : 0;
                }
                reg.name = ph.name + " / " + h.name;
                reg.presetIndex = presetIndex;
                reg.bank = ph.bank;
                reg.presetNumber = ph.preset;
                reg.keyLo = std::max(keyLo, 0);
                reg.keyHi = std::min(keyHi, 127);
                reg.velLo = std::max(velLo, 1);
                reg.velHi = std::min(velHi, 127);
                reg.rootKey = float(root >= 0 ? root : (h.pitch < 0 ? 60 : h.pitch));
                reg.sampleRate = float(h.rate == 0 ? 44100u : h.rate);
                reg.start = uint32_t(start);
                reg.end = uint32_t(end);
                // Instrument tuning (the global zone's where the zone sets none),
                // plus the preset's, which is relative; then the sample's correction.
                const Tuning inst = zi != 0 && first.sample < 0 ? z.tuning.over(first.tuning) : z.tuning;
                const int scale = (inst.set[2] ? inst.value[2] : 100) + presetTuning.value[2];
                const int cents = (inst.value[0] + presetTuning.value[0]) * 100 + inst.value[1] +
                                  presetTuning.value[1] + h.correction;
                reg.tune = float(cents) / 100.0f;
                reg.scaleTuning = float(std::clamp(scale, 0, 1200));
                const bool global = zi != 0 && first.sample < 0;
                reg.shape = combineShape(z.shape, global ? &first.shape : nullptr, pz.shape, presetGlobalShape);
                reg.shape.sampleModes = modes & 3;
                out.regions.push_back(std::move(reg));
            }
        });
    }
    if (out.regions.empty()) return fail(msg, msgSize, "SoundFont has no decodable regions (all samples ADPCM/ROM?)");
    out.name = sf.name;
    out.path = sf.path;
    sf = std::move(out);
    return true;
}

bool sf2Load(const std::string& path, SoundFont& sf, char* msg, size_t msgSize) {
    if (msg && msgSize) msg[0] = 0;
    // Regular files only, opened without blocking: a folder or a pipe is refused.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (msg && msgSize) std::snprintf(msg, msgSize, "'%s' is not a regular file", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes)) {
        if (msg && msgSize) std::snprintf(msg, msgSize, "Cannot open '%s'", path.c_str());
        return false;
    }
    if (bytes.empty()) return fail(msg, msgSize, "SoundFont file is empty");
    if (!sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, msgSize)) return false;
    sf.name = fileNameOf(path);
    sf.path = absolutePath(path);
    return true;
}

std::string sf2PresetLabel(const SfPreset& p) {
    char head[16];
    std::snprintf(head, sizeof head, "%03d:%03d ", std::clamp(p.bank, 0, 999), std::clamp(p.number, 0, 999));
    return head + p.name;
}

std::vector<int> sf2PresetsInOrder(const SoundFont& sf) {
    std::vector<int> order(sf.presets.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const SfPreset &x = sf.presets[size_t(a)], &y = sf.presets[size_t(b)];
        return x.bank != y.bank ? x.bank < y.bank : x.number < y.number;
    });
    return order;
}

const SfRegion* sf2PickRegion(const SoundFont& sf, int preset, int key, int velocity) {
    const SfRegion* best = nullptr;
    int bestDist = 0;
    for (const SfRegion& r : sf.regions) {
        if (preset != -1 && r.presetIndex != preset) continue;
        if (key < r.keyLo || key > r.keyHi || velocity < r.velLo || velocity > r.velHi) continue;
        const int dist = std::abs(key - (r.keyLo + r.keyHi) / 2);
        if (!best || dist < bestDist) {
            best = &r;
            bestDist = dist;
        }
    }
    return best;
}

bool sf2ReadFrameSpec(const float* p, size_t poolSize, uint32_t start, uint32_t end, uint32_t loopStart,
                      uint32_t loopEnd, int loopMode, double& pos, int& dir, double step, float& out) {
    if (!p || poolSize == 0) return false;
    if (end > poolSize) end = uint32_t(poolSize);
    if (start >= end) return false;
    double x = pos + step * dir;
    if (loopMode != 0 && start <= loopStart && loopStart < loopEnd && loopEnd <= end) {
        const double ls = loopStart, le = loopEnd;
        // The part before the loop (the attack) plays once: the loop start
        // only acts on a position that has already entered the loop.
        const bool inLoop = pos >= ls;
        pos = x;
        if (loopMode == 3) {
            if (x >= le) {
                x = 2 * le - x;
                dir = -1;
                pos = x;
            } else if (x < ls && inLoop) {
                x = 2 * ls - x;
                dir = 1;
                pos = x;
            }
        } else if (x >= le) {
            x = ls + std::fmod(x - ls, le - ls);
            pos = x;
        } else if (x < ls && inLoop) {
            x = ls;
            pos = x;
        }
        if (x < start) {
            x = start;
            pos = x;
        }
    } else {
        pos = x;
        if (x >= end || x < start) return false;
    }
    if (!(x <= double(end))) x = end;  // a reflection past the end (or NaN) reads the last values
    if (end - start < 2) {
        out = p[start];
        return true;
    }
    const double fl = std::floor(x);
    const uint32_t i = fl > start ? uint32_t(fl) : start;
    if (i < end - 1) {
        out = float(p[i] + (p[i + 1] - p[i]) * (x - i));
    } else {
        const float a = p[end - 2], b = p[end - 1];
        out = float(a + (b - a) * (x - (end - 2.0)));
    }
    return true;
}

bool sf2ReadFrame(const std::vector<float>& pool, const SfRegion& r, double& pos, int& dir, double step, float& out) {
    return sf2ReadFrameSpec(pool.data(), pool.size(), r.start, r.end, r.loopStart, r.loopEnd, r.loopMode, pos, dir,
                            step, out);
}

float sf2Step(const SfRegion& r, int key, int sampleRate) {
    // An untuned region (scale 100, tune 0) computes exactly the plain key ratio.
    float semitones = float(key) - r.rootKey;
    if (r.scaleTuning != 100.0f) semitones *= r.scaleTuning / 100.0f;
    semitones += r.tune;
    return std::pow(2.0f, semitones / 12.0f) * (r.sampleRate / float(sampleRate));
}

void sf2RenderNote(const SoundFont& sf, const SfRegion& r, int key, float velocity, float duration, int sampleRate,
                   std::vector<float>& out, size_t maxFrames) {
    out.clear();
    if (!(duration > 0) || sampleRate < 1) return;
    const size_t n = std::min(size_t(std::floor(double(duration) * sampleRate)), maxFrames);
    out.assign(n, 0.0f);
    const double step = sf2Step(r, key, sampleRate);
    const float gain = 0.6f * std::clamp(velocity, 0.0f, 1.0f);
    double pos = r.start;
    int dir = 1;
    for (size_t i = 0; i < n; ++i) {
        float v;
        if (!sf2ReadFrame(sf.samples, r, pos, dir, step, v)) break;
        const double t = double(i) / sampleRate;
        double e = t < 0.006 ? t / 0.006 : 1.0;
        if (duration - t < 0.05) e *= (duration - t) / 0.05;
        out[i] = float(e * v * gain);
    }
}

}  // namespace qd
