#include "app/selftest/selftest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qd {

void SelfCheck::operator()(bool ok, const char* name) const {
    if (ok) return;
    std::printf("SELF-TEST FAIL: %s\n", name);
    ++*failures;
}

void SelfCheck::f(bool ok, const char* fmt, ...) const {
    if (ok) return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    (*this)(false, buf);
}

int risingZeroCrossings(const float* data, size_t n) {
    if (n > 44100) n = 44100;
    int count = 0;
    for (size_t i = 1; i < n; ++i)
        if (data[i - 1] <= 0 && data[i] > 0) ++count;
    return count;
}

int App::runSelfTest() {
    int failures = 0;
    SelfCheck check;
    check.failures = &failures;
    // Every file of the run lives in a private folder, so no other user can
    // plant links at predictable names.
    char tmpl[] = "/tmp/vandrel-selftest-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) check.dir = d;
    else check(false, "self-test temporary folder");

    using Section = void (*)(App&, SelfCheck&);
    static const Section kSections[] = {
        selfTestGrid,       selfTestModelUndo,   selfTestMixdown,     selfTestVolumeMute, selfTestEffects,
        selfTestInstruments, selfTestProjectNames, selfTestSamplePool, selfTestPaste,      selfTestTaggedWav,
        selfTestCompressed, selfTestStretched,   selfTestEcho,        selfTestPackage,    selfTestSoundFont,
        selfTestMidi,       selfTestMidiRoundTrip, selfTestLegacyFile, selfTestClipEditing, selfTestLoop,
        selfTestColorNote,  selfTestFxDrag,      selfTestVideo,
    };
    for (Section s : kSections) s(*this, check);
    std::fflush(stdout);

    if (!check.dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(check.dir, ec);
    }
    return failures;
}

}  // namespace qd
