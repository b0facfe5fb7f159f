// Recording notes played on a MIDI keyboard: with record armed and the song
// playing, the notes played go into the selected MIDI track's pattern, as one
// undo step when the recording stops.
#pragma once
#include <vector>

#include "audio/sequencer.h"
#include "model/project.h"

namespace qd {

struct App;

struct NoteRecorder {
    bool armed = false;
    bool capturing = false;  // the audio side hands back what is played
    int trackId = 0;         // the track this take goes into
    std::vector<LiveNoteEvent> events;
};

void setRecordArmed(App& app, bool armed);
// Each frame: starts a take when the song plays armed, gathers what the audio
// side captured, and writes the take when the song stops or recording is disarmed.
void updateNoteRecording(App& app);

// The notes of a take, in song seconds: each note-on with the next end of its
// key. A note still held at the end lasts until `endFrame`; one whose end came
// after a jump back to the loop's start lasts until `loopEnd` (0: no loop).
std::vector<MidiNote> takeNotes(const std::vector<LiveNoteEvent>& events, long endFrame, long loopEnd, int rate);

// Writes song-time notes into the track's pattern: relative to the instance
// that holds the first note (lengthened to hold the last), or to a new instance
// over the bars they cover. One undo step "Record notes". False when nothing was written.
bool writeRecordedNotes(App& app, int trackId, const std::vector<MidiNote>& notes);

}  // namespace qd
