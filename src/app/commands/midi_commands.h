// The MIDI tracks' editing commands: each is one labelled undo step, except the
// live edits of a drag, whose caller records the step with endMidiEdit when the
// drag ends.
#pragma once
#include <set>
#include <string>

namespace qd {

struct App;
struct Track;

// Shows the piano roll and asks it to come forward and take focus.
void showPianoRoll(App& app);

// ---- tracks and instances (midi_commands.cpp) --------------------------------------------
int addMidiTrack(App& app, const std::string& name);
int addMidiPatternInstance(App& app, int trackId, float start);
int duplicateMidiTrack(App& app, int trackId);
void removeMidiTrack(App& app, int trackId);
void setTrackInstrument(App& app, int trackId, const std::string& instrument, int program);
void setTrackTranspose(App& app, int trackId, int semitones);
void setTrackSynthParam(App& app, int trackId, int param, float value);
void setTrackGain(App& app, int trackId, float gain);
// Track pan, -1 left .. +1 right (clamped), one undo step.
void setTrackPan(App& app, int trackId, float pan);
void setTrackMute(App& app, int trackId, bool muted);
// Four bars at the grid's tempo, raised to the track's latest note end and automation time.
float defaultInstanceLength(const App& app, const Track& t);

// ---- notes (midi_commands_notes.cpp) ---------------------------------------------------------
int addPianoNote(App& app, int trackId, int pitch, float start, float length, float velocity);
// Live edits of a drag.
void movePianoNote(App& app, int trackId, int noteId, float start, int pitch);
void setPianoVelocity(App& app, int trackId, int noteId, float velocity);
void setPianoNoteLen(App& app, int trackId, int noteId, float length);
void deletePianoNotes(App& app, int trackId, const std::set<int>& noteIds);
void copyArrangementMidiSelection(App& app);
void pasteArrangementMidi(App& app, float time);

}  // namespace qd
