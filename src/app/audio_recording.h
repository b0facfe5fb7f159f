// Recording from the sound card onto an audio track: one armed track, the
// input device opened while it is armed (its level shows before recording),
// and a take streamed to a WAV file while the song plays with record on; when
// the song stops the take becomes a pool sample ("<track> take N") and a clip
// where recording began, aligned by the latency compensation, as one undo step.
#pragma once
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "audio/take_writer.h"

namespace qd {

struct App;

struct AudioRecorder {
    int armedTrack = 0;         // the audio track that records, 0 for none
    // Settings (kept in the settings file).
    std::string inputDevice;    // "" = the system's default
    int inputChannels = 1;      // 1 or 2
    int latencyFrames = -1;     // input latency compensation; -1: the input's buffer
    // The take being recorded.
    AudioInput input;
    TakeWriter writer;
    bool active = false;
    std::string takeName;       // "<track> take N"
    std::string partPath;       // the file while it is written ("....wav.part")
    float startedAt = 0;        // the playhead when recording began
    bool placed = false;        // where the take's first frame belongs is known:
    float placedAt = 0;         // there, in seconds
    std::vector<std::string> devices;  // listed when the menu opens
    // Takes a crash cut short ("....wav.part" in a takes folder), offered at start-up and on opening a project.
    std::vector<std::string> orphans;
    bool orphanPopupPending = false;
};

// Arms `trackId` (an audio track) or, if armed, disarms it; opens the input
// device while a track is armed. A failure to open is said in the toast.
void armAudioTrack(App& app, int trackId);
// Opens the input again with the current settings (the armed track stays armed).
void applyAudioInput(App& app);
// Each frame: starts the take when the song plays with record on and a track
// armed; ends it when either stops, or when the disk is full.
void updateAudioRecording(App& app);
// Looks for takes cut short in the settings' takes folder and the project's;
// the first one found is then offered (a question in the window).
void lookForOrphanTakes(App& app);
// The take offered: `keep` puts it in the pool as a sample (one undo step
// "Recover take"), else its file is deleted. Either way the next one is offered.
void answerOrphanTake(App& app, bool keep);

// The folder takes go to: "takes" beside the project file, or the settings
// folder's "takes" for a project never saved.
std::string takeFolder(const App& app);
// The input latency compensation in frames as it applies now.
long inputLatency(const App& app);

}  // namespace qd
