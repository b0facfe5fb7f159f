#include "app/render_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "app/quit_signals.h"
#include "audio/sample_loader.h"
#include "doc/document.h"
#include "doc/render_file.h"
#include "export/export_form.h"
#include "instruments/soundfont_banks.h"
#include "instruments/synth.h"
#include "model/paths.h"

namespace qd {

static const char* const kFormatNames[] = {"wav", "flac", "ogg", "mp3", "mp4"};
static const char* const kFormatExts[] = {".wav", ".flac", ".ogg", ".mp3", ".mp4"};

static const char kUsage[] =
    "usage: vandrel --render PROJECT OUTPUT [options]\n"
    "  PROJECT                  a .qdmp project or a .vdp package\n"
    "  OUTPUT                   the file to write (its extension follows the format)\n"
    "  --format wav|flac|ogg|mp3|mp4   default: from OUTPUT's extension, else wav\n"
    "  --bits 16|24|32          sample depth (WAV; FLAC uses 16 or 24)\n"
    "  --rate 44100|48000|96000 sample rate (default 44100)\n"
    "  --channels 2|1           stereo (default) or mono, the mean of both\n"
    "  --dither                 triangular dither before integer conversion\n"
    "  --start SECONDS, --end SECONDS   render range\n"
    "  --range song|loop        the whole song (default) or the project's loop region\n"
    "  --title, --artist, --album, --genre, --comment TEXT, --year N   tags\n"
    "  --cover IMAGE            PNG or JPEG cover (needed for mp4)\n"
    "  --soundfont FILE.sf2     SoundFont for every track that uses one, instead of\n"
    "                           the banks the project names\n";

bool isRenderCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--render") == 0) return true;
    return false;
}

static int formatIndex(const std::string& name) {
    for (int i = 0; i < 5; ++i)
        if (sl(name) == kFormatNames[i]) return i;
    return -1;
}

// Parses a whole non-negative number of seconds or an integer; false when malformed.
static bool parseNumber(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == 0 && out == out && out >= 0 && out < 1e7;
}

int parseRenderArgs(int argc, char** argv, RenderRequest& req, std::string& err) {
    std::vector<std::string> positional;
    int format = -1;
    MixdownOptions& o = req.options;
    o.sampleRate = 44100;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--render") continue;
        if (a == "--dither") {
            o.dither = true;
            continue;
        }
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            if (i + 1 >= argc) {
                err = "option " + a + " needs a value";
                return 2;
            }
            std::string v = argv[++i];
            double num = 0;
            auto bad = [&](const char* what) {
                err = "bad value for " + a + ": '" + v + "' (" + what + ")";
                return 1;
            };
            if (a == "--format") {
                format = formatIndex(v);
                if (format < 0) return bad("wav, flac, ogg, mp3 or mp4");
            } else if (a == "--bits") {
                if (v == "16") o.bitDepth = 0;
                else if (v == "24") o.bitDepth = 1;
                else if (v == "32") o.bitDepth = 2;
                else return bad("16, 24 or 32");
            } else if (a == "--rate") {
                if (v != "44100" && v != "48000" && v != "96000") return bad("44100, 48000 or 96000");
                o.sampleRate = std::atoi(v.c_str());
            } else if (a == "--channels") {
                if (v != "1" && v != "2") return bad("2 or 1");
                o.channels = std::atoi(v.c_str());
            } else if (a == "--start" || a == "--end") {
                if (!parseNumber(v.c_str(), num)) return bad("seconds");
                (a == "--start" ? o.startSec : o.endSec) = num;
            } else if (a == "--range") {
                if (v == "song") o.range = 0;
                else if (v == "loop") o.range = 1;
                else return bad("song or loop");
            } else if (a == "--year") {
                if (!parseNumber(v.c_str(), num) || num != double(int(num))) return bad("a year");
                o.year = int(num);
            } else if (a == "--title") o.title = v;
            else if (a == "--artist") o.artist = v;
            else if (a == "--album") o.album = v;
            else if (a == "--genre") o.genre = v;
            else if (a == "--comment") o.comment = v;
            else if (a == "--cover") o.coverPath = v;
            else if (a == "--soundfont") req.soundFont = v;
            else {
                err = "unknown option " + a;
                return 2;
            }
            continue;
        }
        positional.push_back(a);
    }
    if (positional.size() != 2) {
        err = "--render needs a project and an output file";
        return 2;
    }
    req.project = positional[0];
    if (fileLeaf(positional[1]).empty()) {
        err = "the output file needs a name";
        return 1;
    }
    if (format < 0) {
        format = formatIndex(extOf(positional[1]).empty() ? "" : extOf(positional[1]).substr(1));
        if (format < 0) format = 0;
    }
    o.format = format;
    req.requestedOutput = positional[1];
    req.output = withExtension(positional[1], kFormatExts[format]);
    return 0;
}

// The progress line, only on a terminal: updated in place, ended by the last one.
static void printProgress(float p, bool last) {
    std::fprintf(stderr, "\rRendering %3d%%%s", int(p * 100.0f + 0.5f), last ? "\n" : "");
    std::fflush(stderr);
}

static bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why writing `target` (asked for as `requested`) must not happen, or "" when it may:
// a name that is not a regular file (a device such as /dev/null, a folder, a pipe)
// is never turned into a new file beside it, and neither the project nor one of its
// samples is ever replaced by the render.
static std::string outputProblem(const std::string& requested, const std::string& target, const Project& project,
                                 const std::string& projectPath) {
    struct stat st;
    for (const std::string* name : {&requested, &target})
        if (::stat(name->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return "output '" + *name + "' is not a regular file";
    if (::stat(target.c_str(), &st) != 0) return "";
    struct stat other;
    if (::stat(projectPath.c_str(), &other) == 0 && sameFile(st, other))
        return "output '" + target + "' is the project itself";
    for (const Sample& smp : project.samples)
        if (::stat(smp.path.c_str(), &other) == 0 && sameFile(st, other))
            return "output '" + target + "' is one of the project's samples";
    return "";
}

// A user-named input that is not a regular file (a folder, a pipe, a device).
static bool notRegular(const std::string& path, std::string& err, const char* what) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        err = std::string("cannot open ") + what + " '" + path + "'";
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        err = std::string(what) + " '" + path + "' is not a regular file";
        return true;
    }
    return false;
}

// Warnings for what will render silent: samples missing or undecodable, clips whose
// sample does not exist, SoundFont tracks without a SoundFont.
static void warnSilentParts(const Document& doc, bool haveSoundFont) {
    const Project& project = doc.project;
    for (const Sample& s : project.samples) {
        if (!s.data.empty()) continue;
        struct stat st;
        if (::stat(s.path.c_str(), &st) != 0) {
            std::fprintf(stderr, "vandrel: warning: missing sample '%s' renders silent\n", s.path.c_str());
            continue;
        }
        Sample probe;
        char why[512];
        if (!loadAudioFile(s.path.c_str(), probe, why, sizeof why))
            std::fprintf(stderr, "vandrel: warning: %s; the sample renders silent\n", why);
    }
    std::set<int> sampleIds;
    for (const Sample& s : project.samples) sampleIds.insert(s.id);
    int orphans = 0;
    for (const Clip& c : project.clips)
        if (!sampleIds.count(c.sampleId)) ++orphans;
    if (orphans > 0)
        std::fprintf(stderr, "vandrel: warning: %d clip%s refer%s to no sample in the project and render%s silent\n",
                     orphans, orphans == 1 ? "" : "s", orphans == 1 ? "s" : "", orphans == 1 ? "s" : "");
    for (const std::string& problem : doc.bankProblems) std::fprintf(stderr, "vandrel: warning: %s\n", problem.c_str());
    if (!haveSoundFont)
        for (const Track& t : project.tracks)
            if (t.kind == 1 && !t.notes.empty() && !isSynthPlugin(t.instrument) &&
                !trackSoundFont(doc.soundFontList(), doc.currentSoundFont(), project, t) &&
                !project.soundFontByName(t.instrument))
                std::fprintf(stderr,
                             "vandrel: warning: track '%s' plays a SoundFont; without --soundfont it renders silent\n",
                             t.name.c_str());
}

int runRenderCommand(int argc, char** argv) {
    RenderRequest req;
    std::string err;
    int rc = parseRenderArgs(argc, argv, req, err);
    if (rc != 0) {
        std::fprintf(stderr, "vandrel: %s\n", err.c_str());
        if (rc == 2) std::fputs(kUsage, stderr);
        return rc;
    }
    for (const auto& [path, what] : {std::pair{req.project, "project"}, std::pair{req.soundFont, "SoundFont"},
                                     std::pair{req.options.coverPath, "cover image"}}) {
        if (!path.empty() && notRegular(path, err, what)) {
            std::fprintf(stderr, "vandrel: %s\n", err.c_str());
            return 1;
        }
    }

    // A document alone: no window, no device, no settings file. The grid's
    // defaults give the pattern lengths of a project that names none.
    auto doc = std::make_unique<Document>();
    doc->loadProjectBanks = req.soundFont.empty();  // the option replaces the project's banks
    const TimeGrid grid;
    if (DocResult r = doc->openProjectOrPackage(req.project, grid); !r.ok) {
        std::fprintf(stderr, "vandrel: %s\n", r.message.c_str());
        return 1;
    }
    std::string problem = outputProblem(req.requestedOutput, req.output, doc->project, req.project);
    if (!problem.empty()) {
        std::fprintf(stderr, "vandrel: %s\n", problem.c_str());
        return 1;
    }
    if (!resolveExportRange(req.options, doc->project)) {
        std::fprintf(stderr, "vandrel: --range loop: the project has no loop region\n");
        return 1;
    }
    warnSilentParts(*doc, !req.soundFont.empty());
    doc->removePackageFolder();  // the samples are in memory now
    if (!req.soundFont.empty()) {
        doc->project.soundFonts.clear();  // every SoundFont track plays the given bank
        if (DocResult r = doc->loadSoundFont(req.soundFont); !r.ok) {
            std::fprintf(stderr, "vandrel: %s\n", r.message.c_str());
            return 1;
        }
    }

    // The render finishes its file under a private name beside OUTPUT; only a render
    // that was not interrupted renames it into place, so SIGINT or SIGTERM at any
    // moment before the end leaves OUTPUT as it was (or absent) and no temporary
    // file behind.
    installQuitSignals();
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false}, finished{false};
    RenderResult result;
    std::thread worker([&] {
        result = renderToFile(*doc, req.output, req.options, &progress, &cancel,
                              [] { return pendingQuitSignal() != 0; });
        finished.store(true);
    });
    // The progress line updates in place on a terminal; otherwise only the final line is printed.
    const bool tty = isatty(2);
    int shown = -1;
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (pendingQuitSignal()) cancel.store(true);
        int pct = int(progress.load() * 100.0f);
        if (tty && pct != shown) printProgress(progress.load(), false), shown = pct;
    }
    worker.join();
    if (result.cancelled) {
        if (tty) std::fputs("\n", stderr);
        std::fputs("vandrel: render interrupted\n", stderr);
        return 128 + pendingQuitSignal();
    }
    if (!result.ok) {
        if (tty) std::fputs("\n", stderr);
        std::fprintf(stderr, "vandrel: render failed: %s\n", result.message.c_str());
        return 1;
    }
    if (tty) printProgress(1.0f, true);
    std::printf("%s\n", req.output.c_str());
    return 0;
}

}  // namespace qd
