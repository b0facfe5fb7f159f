// Transport commands: play, stop, tempo, auditions and the live gain of a track
// (transport.cpp). The audio side owns the clock; each frame syncTransport hands
// it the arrangement when it changed and reads the playhead back.
#pragma once
#include <cstdint>

namespace qd {

struct App;

// What the transport last told the audio side: the sequencer plays the plan of
// the project as it was when `fingerprint` was taken, from where it was sent.
struct TransportLink {
    bool started = false;     // the sequencer was told to play
    float playheadSeen = 0;   // the playhead as last read from the clock; another value means a seek
    uint64_t fingerprint = 0;
    uint64_t releases = ~0ull;  // the sequencer's release count when the plan was sent
    int gainTrack = -1;         // a track gain being dragged
    float gain = 1.0f;
    int panTrack = -1;          // a track pan being dragged
    float pan = 0.0f;
};

void syncTransport(App& app);
void setTempo(App& app, float bpm);
void auditionPattern(App& app, int trackId);
void preview(App& app, int sampleId);
void setTrackGainLive(App& app, int trackId, float gain);
// The pan a drag shows, heard before the drag ends and goes into the project.
void setTrackPanLive(App& app, int trackId, float pan);
void startTransport(App& app);
void stopTransport(App& app);
void togglePlay(App& app);

}  // namespace qd
