// Self-test helper: the level of a decoded file (filled in with the sample loader).
#include "app/selftest/selftest.h"

namespace qd {

float selfTestLevel(const std::string&) { return 0.0f; }

}  // namespace qd
