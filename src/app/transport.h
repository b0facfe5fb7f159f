// Transport commands: play, stop, tempo, auditions and the live gain of a track
// (transport.cpp). The playhead, the voices started and the audition state are
// App's fields.
#pragma once

namespace qd {

struct App;

void syncTransport(App& app);
bool stepTransportBounds(App& app);
void setTempo(App& app, float bpm);
void auditionPattern(App& app, int trackId);
void preview(App& app, int sampleId);
void setTrackGainLive(App& app, int trackId, float gain);
void startTransport(App& app);
void stopTransport(App& app);
void togglePlay(App& app);

}  // namespace qd
