// The project text file (".qdmp"): writer, tolerant reader and the text helpers they share.
#pragma once
#include <cstdarg>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"

namespace qd {

// 4: effect parameters stored as key=value (before: by place, in a fixed order).
// 5: "soundfont" lines name the banks; SoundFont presets beyond 127.
// 6: stereo: "pan" lines (tracks off the centre); earlier files play every
//    stereo effect at width 0 (see doc/project_files.cpp).
// 7: "tempo" lines give samples their tempo, "stretch" lines clips their time-stretch.
// 8: "mono" ends the line of a sample whose file is mixed to one channel (every
//    sample of a file before 6).
//    "pattern" lines list each MIDI track's patterns; note and mclip lines may end
//    with the pattern they belong to / play (none: the track's first pattern, id 0).
//    "lane" lines: a track parameter's points over song time.
inline constexpr int kProjectFileVersion = 8;
// The time-stretch ratios a clip may take.
inline constexpr float kMinStretch = 0.05f, kMaxStretch = 20.0f;

// The version a project text declares (1 when it declares none).
int projectTextVersion(std::string_view text);
// The highest program a track stores (SoundFont preset indices; built-in programs are fewer).
inline constexpr int kMaxTrackProgram = 65535;

// Before version 4, the effect parameters' keys in the order those files list them.
std::span<const char* const> legacyFxKeys();
// True when `key` can be stored as an effect parameter's key: no space, quote, backslash or "=".
bool validFxKey(std::string_view key);

// The "lane" lines of a track's song lanes (a long lane over several lines).
void appendLaneLines(std::string& out, const Track& t);
// Reads the fields of one "lane" line (after the keyword) into its track of `p`;
// a line for an unknown track or without a usable point changes nothing.
void readLaneLine(Project& p, const std::vector<std::string>& fields, size_t count);
// Sorts every lane's points by time (stable: the file's order among equal times).
void sortLaneLines(Project& p);

// Appends the printf-formatted text to `out`, completely, whatever its length.
void appf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void vappf(std::string& out, const char* fmt, va_list ap);

// Escapes a text field: line feed -> \n, quote -> \", backslash -> \\.
std::string esc(const std::string& text);

// The reader's tokenizer. Skips spaces and tabs; returns false at the end of the
// line (leaving `out` as it was). A token in double quotes is decoded (\n is a line
// feed, a backslash takes the next character literally).
bool nextToken(const char*& cursor, std::string& out);

// Chooses the text written for a sample's path; empty = the sample's own path.
using PathMapper = std::function<std::string(const Sample&)>;

// Chooses the text written for a SoundFont's path; empty = the bank's own path.
using BankPathMapper = std::function<std::string(const SoundFontRef&)>;

// The complete project text. Only the banks some MIDI track names are written.
std::string buildProjectText(const Project& project, const PathMapper& mapper, const BankPathMapper& bankMapper = {});

// Mapper of a plain save into folder `dir` (a relative one is taken from the working
// folder): absolute sample paths inside that folder are written relative to it;
// every other path unchanged.
PathMapper relativePathMapper(const std::string& dir);
// The same rule for SoundFont paths.
BankPathMapper relativeBankMapper(const std::string& dir);
// True when a MIDI track of the project plays the bank named `name`.
bool soundFontUsed(const Project& project, const std::string& name);

// Decodes a sample file into `out` (fills name, path, rate, data, mips). Returns false
// when the file cannot be decoded.
using SampleDecoder = std::function<bool(const std::string& path, Sample& out)>;

struct ProjectReadOptions {
    std::string dir = ".";          // folder of the project file, for relative sample paths
                                    // (a relative folder is taken from the working folder)
    float gridBpm = 120;            // the time grid in use, for default pattern clip lengths
    int gridBeatsPerBar = 4;
    SampleDecoder decode;           // empty: every sample becomes a placeholder
};

// Ids must be positive (lines with other ids are ignored). When a file holds ids
// above this limit, the reader numbers every object afresh from 1 (keeping the
// references between them), so the id counter can never run past INT_MAX.
inline constexpr int kIdRenumberLimit = 1 << 30;

// Parses project text into `out` (a fresh project; `path` is left to the caller).
// Never fails: unknown and malformed lines are skipped, values repaired; a text
// without tracks yields the four default tracks.
void readProjectText(std::string_view text, const ProjectReadOptions& opt, Project& out);

// The four tracks of a new project.
void addDefaultProjectTracks(Project& p);

}  // namespace qd
