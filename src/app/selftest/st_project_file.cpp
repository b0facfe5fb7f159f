// Self-test sections: project file names and browser, package, MIDI round trip, legacy file, loop, colour and note (filled in with the project file).
#include "app/selftest/selftest.h"

namespace qd {

void selfTestProjectNames(App&, SelfCheck&) {}
void selfTestPackage(App&, SelfCheck&) {}
void selfTestMidiRoundTrip(App&, SelfCheck&) {}
void selfTestLegacyFile(App&, SelfCheck&) {}
void selfTestLoop(App&, SelfCheck&) {}
void selfTestColorNote(App&, SelfCheck&) {}

}  // namespace qd
