// Self-test sections: tagged WAV, compressed formats, video (filled in with the encoders).
#include "app/selftest/selftest.h"

namespace qd {

void selfTestTaggedWav(App&, SelfCheck&) {}
void selfTestCompressed(App&, SelfCheck&) {}
void selfTestVideo(App&, SelfCheck&) {}

}  // namespace qd
