// Self-test sections: mixdown, volume and mute, stretched clip, echo (filled in with the offline renderer).
#include "app/selftest/selftest.h"

namespace qd {

void selfTestMixdown(App&, SelfCheck&) {}
void selfTestVolumeMute(App&, SelfCheck&) {}
void selfTestStretched(App&, SelfCheck&) {}
void selfTestEcho(App&, SelfCheck&) {}

}  // namespace qd
