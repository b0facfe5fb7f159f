// Where the user's files are: the projects opened or saved lately (File > Open
// Recent) and the folder the browser last chose a file in for each purpose.
// Both are kept in the settings file. Held by App as `places`.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace qd {

inline constexpr int kRecentMax = 10;

struct FilePlaces {
    std::vector<std::string> recent;           // most recent first, at most kRecentMax, no repeats
    std::map<std::string, std::string> folders;  // by folderKey, the folder last used
};

// `path` at the front of the list (moved there when listed already), the list cut to kRecentMax.
void noteRecent(FilePlaces& places, const std::string& path);
void forgetRecent(FilePlaces& places, const std::string& path);
// Whether a listed project is still there (a regular file).
bool recentFileExists(const std::string& path);

// The settings key of the folder a browser purpose (DialogPurpose) shares with
// others of its kind ("folderProject" for open and save...), or "" for none.
const char* folderKey(int purpose);
// The folder of `chosen` (a path the browser returned) kept for the purpose.
void rememberFolder(FilePlaces& places, int purpose, const std::string& chosen);
// Where the browser for `purpose` starts: the folder kept for it while it still
// exists, else `fallback`.
std::string startFolder(const FilePlaces& places, int purpose, const std::string& fallback);

// Settings file lines ("recent <word>", "folderImport <word>") and reading one back.
std::string filePlacesSettings(const FilePlaces& places);
// True when `key` was one of the file places' keys (its value then taken).
bool readFilePlacesSetting(FilePlaces& places, const std::string& key, const std::string& value);

}  // namespace qd
