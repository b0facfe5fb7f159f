// Self-test sections: effects, instruments, SoundFont (filled in with the instruments).
#include "app/selftest/selftest.h"

namespace qd {

void selfTestEffects(App&, SelfCheck&) {}
void selfTestInstruments(App&, SelfCheck&) {}
void selfTestSoundFont(App&, SelfCheck&) {}

}  // namespace qd
