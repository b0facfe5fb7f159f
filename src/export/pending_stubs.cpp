// Temporary: the compressed writers follow.
#include <cstdio>

#include "export/encoders.h"
#include "export/mp4_writer.h"

namespace qd {

static bool notYet(char* err, size_t errSize) {
    if (err && errSize) std::snprintf(err, errSize, "Format not available yet");
    return false;
}
bool encodeFlac(const char*, const float*, size_t, int, const MixdownOptions&, char* e, size_t n) { return notYet(e, n); }
bool encodeOgg(const char*, const float*, size_t, int, const MixdownOptions&, char* e, size_t n) { return notYet(e, n); }
bool encodeMp3(const char*, const float*, size_t, int, const MixdownOptions&, char* e, size_t n) { return notYet(e, n); }
bool encodeMp4(const char*, const float*, size_t, int, const MixdownOptions&, char* e, size_t n) { return notYet(e, n); }
bool encodeSelfTest(char* e, size_t n) { return notYet(e, n); }

}  // namespace qd
