// The App's own start: the default tracks of a new project, and the hand-over of
// the mix settings to the engine.
#include "app/app.h"

namespace qd {

void App::addDefaultTracks() {
    if (!project.tracks.empty()) return;
    for (const char* name : {"Drum Rack", "Bass", "Lead", "FX"}) project.addTrack(name);
}

// Hands the master gain, the effect settings and the audible gains to the engine;
// effects and gains only when they changed since the last hand-over.
void App::sendEngineState() {
    engine.masterGain.store(masterVolume);
    std::map<int, TrackFX> fxs;
    std::map<int, float> gains;
    const bool solo = project.anySolo();
    for (const Track& t : project.tracks) {
        fxs[t.id] = t.fx;
        gains[t.id] = Project::trackAudible(t, solo) ? t.gain : 0.0f;
    }
    if (!engineStateSent || fxs != lastFxs) {
        lastFxs = fxs;
        engine.setTrackFxs(lastFxs);
    }
    if (!engineStateSent || gains != lastGains) {
        lastGains = gains;
        engine.setTrackGains(lastGains);
    }
    engineStateSent = true;
}

}  // namespace qd
