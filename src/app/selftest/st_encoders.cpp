// Self-test sections: tagged 24-bit WAV (10), compressed formats (11), video (23).
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/selftest/selftest.h"
#include "export/mixdown_file.h"
#include "audio/sample_loader.h"
#include "export/encoders.h"
#include "export/mp4_writer.h"

namespace qd {

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool hasText(const std::vector<uint8_t>& bytes, const char* text) {
    std::string needle(text);
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// The mixdown project of these sections: one second of a 220 Hz sine
// (8000 Hz, amplitude 0.3) placed whole at 0 s on the track "MX". Built here
// so the sections do not depend on what earlier sections left in the project.
void buildSineProject(App& app) {
    app.engine.stopAll();
    app.project.clear();
    Sample s;
    s.name = "sine220";
    s.rate = 8000;
    s.data.resize(8000);
    for (int k = 1; k < 8000; ++k) s.data[k] = (float)(std::sin(2 * M_PI * 220.0 * k / 8000.0) * 0.3);
    Sample::buildMips(s);
    int sampleId = app.project.addSample(std::move(s));
    int trackId = app.project.addTrack("MX");
    Clip c;
    c.sampleId = sampleId;
    c.trackId = trackId;
    c.start = 0;
    c.length = 1.0f;
    c.srcStart = 0;
    c.srcEnd = 1.0f;
    app.project.addClip(c);
}

bool render(App& app, const std::string& path, const MixdownOptions& o, char* msg, size_t msgSize) {
    return renderMixdown(app.engine, app.project, path.c_str(), o, nullptr, nullptr, msg, msgSize);
}

}  // namespace

void selfTestTaggedWav(App& app, SelfCheck& check) {
    buildSineProject(app);
    MixdownOptions o;
    o.format = 0;
    o.bitDepth = 1;
    o.title = "Self-Test Track";
    o.artist = "Vandrel";
    o.year = 2026;
    const std::string path = check.path("qd_mix_tagged.wav");
    char msg[512] = "";
    const bool ok = render(app, path, o, msg, sizeof msg);
    check(ok, "24-bit tagged mixdown renders");
    if (ok) {
        std::vector<uint8_t> b = fileBytes(path);
        // Stereo: two channels, 6 bytes a frame, 24 bits a sample.
        const bool header = b.size() >= 36 && b[22] == 2 && b[23] == 0 && b[32] == 6 && b[33] == 0 &&
                            b[34] == 24 && b[35] == 0;
        check(header, "wav declares 24-bit stereo: channels, block align, bit depth");
        if (!header) {
            for (size_t i = 0; i < b.size() && i < 60; ++i)
                std::fprintf(stderr, "%02x%s", b[i], (i % 20 == 19) ? "\n" : " ");
            std::fprintf(stderr, "\n");
        }
        check(b.size() >= 52 && std::string(b.begin() + 48, b.begin() + 52) == "INAM",
              "wav embeds INAM metadata tag");
    } else {
        check(false, "wav embeds metadata");
    }
    std::remove(path.c_str());
}

void selfTestCompressed(App& app, SelfCheck& check) {
    buildSineProject(app);
    const std::string cover = check.path("qd_cover.png");
    {
        const int w = 32, h = 32;
        std::vector<uint8_t> rgb(w * h * 3);
        for (int i = 0; i < w * h; ++i) {
            rgb[i * 3] = (uint8_t)(i % w * 8);
            rgb[i * 3 + 1] = (uint8_t)(i / w * 8);
            rgb[i * 3 + 2] = 120;
        }
        stbi_write_png(cover.c_str(), w, h, 3, rgb.data(), w * 3);
    }
    struct Format {
        const char* name;
        int format;
        const char* file;
        const char* coverMarker;
    };
    const Format kFormats[] = {
        {"MP3", 3, "qd_mix.mp3", "APIC"},
        {"OGG", 2, "qd_mix.ogg", "METADATA_BLOCK_PICTURE"},
        {"FLAC", 1, "qd_mix.flac", "image/png"},
    };
    for (const Format& f : kFormats) {
        MixdownOptions o;
        o.format = f.format;
        o.title = "Phase7";
        o.coverPath = cover;
        const std::string path = check.path(f.file);
        char msg[512] = "";
        const bool ok = render(app, path, o, msg, sizeof msg);
        if (!ok) std::printf("  [%s] encode err: %s\n", f.name, msg);
        check.f(ok, "encode to %s", f.name);
        std::vector<uint8_t> bytes = fileBytes(path);
        check.f(bytes.size() > 64, "%s file non-trivial", f.name);
        Sample back;
        char err[512] = "";
        const bool loaded = loadAudioFile(path.c_str(), back, err, sizeof err) && !back.data.empty();
        check.f(loaded, "%s decode round-trip", f.name);
        const int crossings = risingZeroCrossings(back.data.data(), back.data.size());
        const bool pitch = crossings >= 160 && crossings <= 300;
        if (!pitch || back.data.size() < 2000)
            std::printf("  [%s] pitch crossings=%d size=%zu\n", f.name, crossings, back.data.size());
        check.f(pitch, "%s keeps ~220Hz pitch", f.name);
        check.f(selfTestLevel(path) > 0.03f, "%s keeps amplitude", f.name);
        check.f(hasText(bytes, "Phase7"), "%s embeds title text", f.name);
        check.f(hasText(bytes, f.coverMarker), "%s embeds cover art", f.name);
        std::remove(path.c_str());
    }
    std::remove(cover.c_str());
}

void selfTestVideo(App&, SelfCheck& check) {
    std::printf("self-test: mp4 mux ...\n");
    char msg[256] = "";
    const bool ok = encodeSelfTest(msg, sizeof msg);
    check(ok, "mp4 mux + parse");
    if (msg[0]) std::printf("  mp4 selftest detail: %s\n", msg);
}

}  // namespace qd
