#include "app/audio_recording.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app.h"
#include "app/settings.h"
#include "audio/sample_loader.h"

namespace qd {

namespace {

const Track* audioTrack(const Project& p, int id) {
    const Track* t = p.trackById(id);
    return t && t->kind == kTrackAudio ? t : nullptr;
}

// "<track> take N", N the first number no pool sample and no file in `folder` has.
std::string nextTakeName(const App& app, const std::string& track, const std::string& folder) {
    for (int n = 1;; ++n) {
        const std::string name = track + " take " + std::to_string(n);
        bool used = std::filesystem::exists(folder + "/" + name + ".wav") ||
                    std::filesystem::exists(folder + "/" + name + ".wav.part");
        for (const Sample& s : app.project.samples) used = used || s.name == name;
        if (!used) return name;
    }
}

void startTake(App& app) {
    AudioRecorder& r = app.audioRec;
    const Track* t = audioTrack(app.project, r.armedTrack);
    const std::string folder = takeFolder(app);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    r.takeName = nextTakeName(app, t->name, folder);
    r.partPath = folder + "/" + r.takeName + ".wav.part";
    std::string msg;
    if (!r.writer.start(r.input, r.partPath, msg)) {
        app.toast(msg);
        app.recorder.armed = false;  // not again every frame
        return;
    }
    r.active = true;
    r.startedAt = app.playhead;
    r.placed = false;
}

// Where the take's first frame belongs on the timeline, in seconds; false when
// that cannot be told yet. The output block last asked for says which song frame
// was heard when the first frame came in, as long as the song played on in
// between: so this is asked while the take is young, once half a second is in
// (when the input's reckoning of its first frame has settled), not at its end
// after a loop may have jumped back.
bool takeStart(const App& app, float& at) {
    const AudioRecorder& r = app.audioRec;
    long heard = 0;
    const double first = r.input.firstFrameAt.load();
    if (r.input.taken.load() >= uint64_t(r.input.rate / 2) && app.engine.heard.at.load() > first &&
        app.engine.heard.heardAt(first, app.engine.seq.rate, app.engine.seq.outputLatency.load(), heard)) {
        at = float(double(heard - inputLatency(app)) / app.engine.seq.rate);
        return true;
    }
    return false;
}

void endTake(App& app) {
    AudioRecorder& r = app.audioRec;
    // Without an output device, or a take shorter than the time to tell, it
    // starts where the playhead stood.
    const float start = r.placed ? r.placedAt : r.startedAt;
    r.input.stopTaking();
    const bool ok = r.writer.finish();
    r.active = false;
    const std::string wav = r.partPath.substr(0, r.partPath.size() - 5);  // without ".part"
    std::error_code ec;
    std::filesystem::rename(r.partPath, wav, ec);
    if (!ok) app.toast("Recording stopped: " + r.writer.error + ". The take keeps what was written.", 6.0f);
    if (r.writer.written.load() == 0) {
        std::filesystem::remove(wav, ec);
        return;
    }
    if (!audioTrack(app.project, r.armedTrack)) {  // its project was closed while recording
        app.toast("The take was kept in '" + wav + "'");
        return;
    }
    Sample s;
    char err[256];
    if (!loadAudioFile(wav.c_str(), s, err, sizeof err)) {
        app.toast(err);
        return;
    }
    s.name = r.takeName;
    const float seconds = float(double(s.data.size()) / double(s.rate));
    const int trackId = r.armedTrack;
    app.doChange("Record take", [&] {
        const int sid = app.project.addSample(std::move(s));
        Clip c;
        c.sampleId = sid;
        c.trackId = trackId;
        c.name = r.takeName;
        // A take that begins before the song's start keeps only what falls after it.
        c.srcStart = std::max(0.0f, -start);
        c.start = std::max(0.0f, start);
        c.srcEnd = seconds;
        c.length = seconds - c.srcStart;
        if (c.length > 0) app.project.addClip(c);
    });
    if (ok) app.toast("Recorded " + r.takeName);
}

}  // namespace

void lookForOrphanTakes(App& app) {
    AudioRecorder& r = app.audioRec;
    r.orphans.clear();
    std::vector<std::string> folders{configDir() + "/takes"};
    if (!app.project.path.empty()) folders.push_back(takeFolder(app));
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string path = e.path().string();
            if (path.size() > 9 && path.compare(path.size() - 9, 9, ".wav.part") == 0 && !(r.active && path == r.partPath))
                r.orphans.push_back(path);
        }
    }
    std::sort(r.orphans.begin(), r.orphans.end());
    r.orphans.erase(std::unique(r.orphans.begin(), r.orphans.end()), r.orphans.end());
    r.orphanPopupPending = !r.orphans.empty();
}

void answerOrphanTake(App& app, bool keep) {
    AudioRecorder& r = app.audioRec;
    if (r.orphans.empty()) return;
    const std::string part = r.orphans.front();
    r.orphans.erase(r.orphans.begin());
    const std::string wav = part.substr(0, part.size() - 5);
    std::error_code ec;
    if (!keep) {
        std::filesystem::remove(part, ec);
    } else {
        std::filesystem::rename(part, wav, ec);
        Sample s;
        char err[256];
        if (ec || !loadAudioFile(wav.c_str(), s, err, sizeof err)) {
            app.toast(ec ? "Cannot rename '" + part + "': " + ec.message() : std::string(err));
        } else {
            app.doChange("Recover take", [&] { app.project.addSample(std::move(s)); });
            app.toast("Take recovered into the pool: " + fileLeaf(wav));
        }
    }
    r.orphanPopupPending = !r.orphans.empty();
}

std::string takeFolder(const App& app) {
    if (!app.project.path.empty()) return dirOf(absolutePath(app.project.path)) + "/takes";
    return configDir() + "/takes";
}

long inputLatency(const App& app) {
    const AudioRecorder& r = app.audioRec;
    return r.latencyFrames >= 0 ? r.latencyFrames : r.input.bufferFrames;
}

void applyAudioInput(App& app) {
    AudioRecorder& r = app.audioRec;
    if (r.active) endTake(app);
    r.input.close();
    if (!audioTrack(app.project, r.armedTrack)) return;
    std::string msg;
    if (!r.input.open(r.inputDevice, r.inputChannels, app.audio.bufferFrames, msg)) app.toast(msg);
}

void armAudioTrack(App& app, int trackId) {
    AudioRecorder& r = app.audioRec;
    if (r.active) endTake(app);
    r.armedTrack = r.armedTrack == trackId || !audioTrack(app.project, trackId) ? 0 : trackId;
    applyAudioInput(app);
}

void updateAudioRecording(App& app) {
    AudioRecorder& r = app.audioRec;
    if (r.armedTrack && !audioTrack(app.project, r.armedTrack)) armAudioTrack(app, r.armedTrack);  // the track is gone
    const bool want = app.recorder.armed && app.playing && app.auditionEnd < 0 && r.armedTrack != 0 && r.input.isOpen();
    if (r.active && !r.placed) r.placed = takeStart(app, r.placedAt);
    if (want && !r.active) startTake(app);
    else if (r.active && (!want || r.writer.failed.load())) endTake(app);
}

}  // namespace qd
