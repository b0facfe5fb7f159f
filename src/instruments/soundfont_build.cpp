#include "instruments/soundfont_build.h"

#include <cmath>
#include <cstring>

namespace qd {

void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putName(Bytes& b, const std::string& name) {
    for (size_t i = 0; i < 20; ++i) b.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

Bytes riffChunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

Bytes riffList(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return riffChunk("LIST", body);
}

namespace {

// Bag and generator records of a list of zones, continuing the running counts.
void putZones(const std::vector<Sf2Zone>& zones, Bytes& bags, Bytes& gens, uint32_t& genCount) {
    for (const Sf2Zone& z : zones) {
        put16(bags, genCount);
        put16(bags, 0);
        for (const Sf2Gen& g : z.gens) {
            put16(gens, g.op);
            put16(gens, g.amount);
            ++genCount;
        }
    }
}

}  // namespace

Bytes buildSoundFont(const Sf2Build& b) {
    Bytes smpl;
    for (int16_t v : b.pool) put16(smpl, uint16_t(v));

    Bytes phdr, pbag, pgen, inst, ibag, igen, shdr;
    uint32_t bagCount = 0, genCount = 0;
    for (const Sf2Preset& p : b.presets) {
        putName(phdr, p.name);
        put16(phdr, p.preset);
        put16(phdr, p.bank);
        put16(phdr, bagCount);
        put32(phdr, 0);
        put32(phdr, 0);
        put32(phdr, 0);
        putZones(p.zones, pbag, pgen, genCount);
        bagCount += uint32_t(p.zones.size());
    }
    putName(phdr, "EOP");
    for (int i = 0; i < 3; ++i) put16(phdr, i == 2 ? bagCount : 0);
    for (int i = 0; i < 3; ++i) put32(phdr, 0);
    put16(pbag, genCount);
    put16(pbag, 0);
    put32(pgen, 0);

    bagCount = 0;
    genCount = 0;
    for (const Sf2Inst& in : b.insts) {
        putName(inst, in.name);
        put16(inst, bagCount);
        putZones(in.zones, ibag, igen, genCount);
        bagCount += uint32_t(in.zones.size());
    }
    putName(inst, "EOI");
    put16(inst, bagCount);
    put16(ibag, genCount);
    put16(ibag, 0);
    put32(igen, 0);

    auto putHeader = [&shdr](const Sf2SampleHeader& h) {
        putName(shdr, h.name);
        put32(shdr, h.start);
        put32(shdr, h.end);
        put32(shdr, h.loopStart);
        put32(shdr, h.loopEnd);
        put32(shdr, h.rate);
        shdr.push_back(h.pitch);
        shdr.push_back(uint8_t(h.correction));
        put16(shdr, 0);
        put16(shdr, h.type);
    };
    for (const Sf2SampleHeader& h : b.samples) putHeader(h);
    Sf2SampleHeader eos;
    eos.name = "EOS";
    eos.rate = 0;
    eos.pitch = 0;
    eos.type = 0;
    putHeader(eos);

    Bytes ifil;
    put16(ifil, 2);
    put16(ifil, 1);
    const std::string bankName = "Test Bank";
    Bytes inam(bankName.begin(), bankName.end());
    inam.push_back(0);

    Bytes body = {'s', 'f', 'b', 'k'};
    for (const Bytes& c : {riffList("INFO", {riffChunk("ifil", ifil), riffChunk("INAM", inam)}),
                           riffList("sdta", {riffChunk("smpl", smpl)}),
                           riffList("pdta", {riffChunk("phdr", phdr), riffChunk("pbag", pbag), riffChunk("pmod", {}),
                                             riffChunk("pgen", pgen), riffChunk("inst", inst),
                                             riffChunk("ibag", ibag), riffChunk("imod", {}),
                                             riffChunk("igen", igen), riffChunk("shdr", shdr)})})
        body.insert(body.end(), c.begin(), c.end());
    return riffChunk("RIFF", body);
}

Sf2Build testSoundFontBuild() {
    Sf2Build b;
    for (int k = 0; k < 400; ++k)
        b.pool.push_back(int16_t(std::lround(16384.0 * std::cos(2.0 * 3.14159265358979323846 * 200.0 * k / 8000.0))));
    Sf2SampleHeader s0;
    s0.name = "s0";
    s0.start = 0;
    s0.end = 399;
    s0.loopStart = 0;
    s0.loopEnd = 399;
    s0.rate = 8000;
    s0.pitch = 60;
    s0.type = 0;
    Sf2SampleHeader s1 = s0;
    s1.name = "s1";
    s1.type = 0x4000;  // compressed: not decoded
    b.samples = {s0, s1};
    b.insts = {{"Inst", {Sf2Zone{{{53, 0}}}, Sf2Zone{{{53, 1}}}}}};
    b.presets = {{"Test", 0, 0, {Sf2Zone{{{41, 0}}}}}};
    return b;
}

}  // namespace qd
