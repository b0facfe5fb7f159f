// Self-test sections: sample pool, paste, MIDI, clip editing, effect drag (filled in with the editing commands).
#include "app/selftest/selftest.h"

namespace qd {

void selfTestSamplePool(App&, SelfCheck&) {}
void selfTestPaste(App&, SelfCheck&) {}
void selfTestMidi(App&, SelfCheck&) {}
void selfTestClipEditing(App&, SelfCheck&) {}
void selfTestFxDrag(App&, SelfCheck&) {}

}  // namespace qd
