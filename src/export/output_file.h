// Files written for the user appear under their name only when complete: the
// writers fill a temporary file beside the target and rename it into place.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace qd {

struct OutputFile {
    std::string target;   // the name the finished file gets
    std::string tmpPath;  // the temporary file in the target's folder
    FILE* fp = nullptr;
    bool failed = false;  // a write went wrong; commit refuses
};

// Creates the temporary file beside `target` ("wb" or "w+b"). On failure writes
// "Could not write file: <target>" into err.
bool outputOpen(OutputFile& f, const char* target, const char* mode, char* err, size_t errSize);
// fwrite that remembers a short write; returns whether all bytes went out.
bool outputWrite(OutputFile& f, const void* data, size_t bytes);
// Flushes, closes and renames onto the target. On any failure removes the
// temporary file and writes "Could not write file: <target>".
bool outputCommit(OutputFile& f, char* err, size_t errSize);
// Closes and removes the temporary file (safe to call twice or after commit).
void outputDiscard(OutputFile& f);
// Writes the standard message for a failed write of `f`.
void outputWriteError(const OutputFile& f, char* err, size_t errSize);

// RAII guard: discards the temporary file unless it was committed.
struct OutputGuard {
    OutputFile& f;
    ~OutputGuard() { outputDiscard(f); }
};

}  // namespace qd
