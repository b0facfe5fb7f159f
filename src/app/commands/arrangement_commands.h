// The arrangement's editing commands: each is one labelled undo step (queries
// and selection helpers take none). They call the document edits in doc/ and
// add the toasts and view updates.
#pragma once
#include <cstdint>
#include <string>

namespace qd {

struct App;
struct Track;

// ---- queries and selection helpers (commands_query.cpp) --------------------------------
int sampleById(const App& app, int id);  // pool index or -1
int trackIndexFromId(const App& app, int id);
float trackEnd(const App& app, const Track& t);
int selectedTrackIndex(const App& app);
void setClipSelection(App& app, int id);
// ---- cutting (commands_cut.cpp); splitAt acts on clipId, or on the hovered clip when 0 ----
void splitAt(App& app, float t, int clipId = 0);
void sliceAllAt(App& app, double t);
void sliceRange(App& app, double a, double b);
// ---- clipboard and selection (commands_clipboard.cpp) ----------------------------------
void copySelection(App& app);
void cutSelection(App& app);
void pasteAt(App& app, float t, int trackIndex, bool createTrack);
void duplicateSelection(App& app);
void deleteSelection(App& app);
// ---- samples (commands_samples.cpp) ------------------------------------------------------
int insertSampleAt(App& app, int sampleId, int trackId, double t);
int importClipsAt(App& app, int sampleId, int trackIndex, float t, float length);
void deleteSample(App& app, int sampleId);
void renameSample(App& app, int sampleId, const std::string& name);
void setSampleColor(App& app, int sampleId, uint32_t color);
void setSampleFades(App& app, int sampleId, float in, float out);
void setSampleTempo(App& app, int sampleId, float bpm);  // "Set sample tempo"; 0 forgets it
// ---- clip settings, loop region, tracks (commands_clip.cpp) --------------------------------
void setClipPitch(App& app, int clipId, float semitones);
void setPitchLock(App& app, int clipId, bool on);
void setClipGain(App& app, int clipId, float gain);
void setClipReverse(App& app, int clipId, bool on);
void setClipFadeCurve(App& app, int clipId, int curve);
void setClipColor(App& app, int clipId, uint32_t color);
void setClipNote(App& app, int clipId, const std::string& text);
// ---- time-stretch (commands_stretch.cpp) --------------------------------------------------
void stretchClip(App& app, int clipId, float ratio);  // "Stretch clip": the clip's stretch set to `ratio`
void fitClip(App& app, int clipId, int bars);          // "Fit clip to bars"
void setClipFollowTempo(App& app, int clipId, bool on);
void toggleLoop(App& app);
void setLoopRegion(App& app, float a, float b);
void setTimeSignature(App& app, int num, int den);  // "Set time signature"; invalid or unchanged: nothing
void moveTrackTo(App& app, int trackId, int index);
void renameTrack(App& app, int trackId, const std::string& name);

}  // namespace qd
