// Self-test: the check function, shared helpers, and one function per section.
#pragma once
#include <cstdarg>
#include <string>

#include "app/app.h"

namespace qd {

struct SelfCheck {
    int* failures = nullptr;
    std::string dir;  // private folder for every file the run writes

    // Counts and reports a failed check.
    void operator()(bool ok, const char* name) const;
    // Same, with a printf-style name.
    void f(bool ok, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    // Path of `name` inside the run's private folder.
    std::string path(const char* name) const { return dir + "/" + name; }
};

// Sections, in the order they run.
void selfTestGrid(App& app, SelfCheck& check);             // 1 time grid
void selfTestModelUndo(App& app, SelfCheck& check);        // 2 model and undo
void selfTestMixdown(App& app, SelfCheck& check);          // 3 mixdown
void selfTestVolumeMute(App& app, SelfCheck& check);       // 4 volume and mute
void selfTestEffects(App& app, SelfCheck& check);          // 5 effects
void selfTestInstruments(App& app, SelfCheck& check);      // 6 instruments
void selfTestProjectNames(App& app, SelfCheck& check);     // 7 project file name and file browser
void selfTestSamplePool(App& app, SelfCheck& check);       // 8 sample pool and placement
void selfTestPaste(App& app, SelfCheck& check);            // 9 paste
void selfTestTaggedWav(App& app, SelfCheck& check);        // 10 tagged 24-bit WAV
void selfTestCompressed(App& app, SelfCheck& check);       // 11 compressed formats
void selfTestStretched(App& app, SelfCheck& check);        // 12 stretched clip
void selfTestEcho(App& app, SelfCheck& check);             // 13 echo
void selfTestPackage(App& app, SelfCheck& check);          // 14 package
void selfTestSoundFont(App& app, SelfCheck& check);        // 15 SoundFont
void selfTestMidi(App& app, SelfCheck& check);             // 16 MIDI
void selfTestMidiRoundTrip(App& app, SelfCheck& check);    // 17 MIDI project round trip
void selfTestLegacyFile(App& app, SelfCheck& check);       // 18 legacy file
void selfTestClipEditing(App& app, SelfCheck& check);      // 19 clip editing and effect chain
void selfTestLoop(App& app, SelfCheck& check);             // 20 loop
void selfTestColorNote(App& app, SelfCheck& check);        // 21 colour and note
void selfTestFxDrag(App& app, SelfCheck& check);           // 22 effect drag
void selfTestVideo(App& app, SelfCheck& check);            // 23 video file

// RMS of a decoded file from sample 2000 to 30000 (or the end); 0 when unreadable or short.
float selfTestLevel(const std::string& path);
// Rising zero crossings over at most the first 44100 decoded values.
int risingZeroCrossings(const float* data, size_t n);

}  // namespace qd
