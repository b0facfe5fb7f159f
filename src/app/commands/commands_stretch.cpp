// Time-stretch commands: a clip's stretch, fitting it to bars, following the
// song's tempo, and a sample's tempo.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "doc/clip_stretch.h"

namespace qd {

void stretchClip(App& app, int clipId, float ratio) {
    const Clip* c = app.project.clipById(clipId);
    if (!c || std::fabs(std::clamp(ratio, kMinStretch, kMaxStretch) - c->stretch) < 1e-6f) return;
    app.doChange("Stretch clip", [&] { setClipStretch(*app.project.clipById(clipId), ratio); });
    char msg[64];
    std::snprintf(msg, sizeof msg, "Stretched clip (x%.3g, pitch kept)", double(app.project.clipById(clipId)->stretch));
    app.toast(msg, 2.0f);
}

void fitClip(App& app, int clipId, int bars) {
    if (!app.project.clipById(clipId) || bars < 1) return;
    app.doChange("Fit clip to bars", [&] { fitClipToBars(app.project, *app.project.clipById(clipId), bars); });
    char msg[64];
    std::snprintf(msg, sizeof msg, "Fitted clip to %d bar%s", bars, bars == 1 ? "" : "s");
    app.toast(msg, 2.0f);
}

void setClipFollowTempo(App& app, int clipId, bool on) {
    const Clip* c = app.project.clipById(clipId);
    if (!c || c->followTempo == on) return;
    const Sample* s = app.project.sampleById(c->sampleId);
    app.doChange(on ? "Follow tempo" : "Stop following tempo",
                 [&] { setFollowTempo(app.project, *app.project.clipById(clipId), on); });
    if (on && (!s || !(s->bpm > 0))) app.toast("The sample has no tempo: set it in the samples panel", 3.0f);
}

void setSampleTempo(App& app, int sampleId, float bpm) {
    Sample* s = app.project.sampleById(sampleId);
    if (!s) return;
    bpm = bpm > 0 ? std::clamp(bpm, 20.0f, 360.0f) : 0.0f;
    if (s->bpm == bpm) return;
    app.doChange(bpm > 0 ? "Set sample tempo" : "Clear sample tempo", [&] {
        app.project.sampleById(sampleId)->bpm = bpm;
        // Clips of the sample that follow the song's tempo play it at the song's tempo again.
        for (Clip& c : app.project.clips)
            if (c.sampleId == sampleId && c.followTempo) setFollowTempo(app.project, c, true);
    });
}

}  // namespace qd
