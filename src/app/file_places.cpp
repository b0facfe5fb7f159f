#include "app/file_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app/actions.h"
#include "app/audio_settings.h"

namespace qd {

void noteRecent(FilePlaces& places, const std::string& path) {
    if (path.empty()) return;
    forgetRecent(places, path);
    places.recent.insert(places.recent.begin(), path);
    if (places.recent.size() > size_t(kRecentMax)) places.recent.resize(size_t(kRecentMax));
}

void forgetRecent(FilePlaces& places, const std::string& path) { std::erase(places.recent, path); }

bool recentFileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* folderKey(int purpose) {
    switch (purpose) {
        case kPurposeOpenProject:
        case kPurposeSaveProject:
        case kPurposeSaveProjectAs:
        case kPurposeSaveBeforeDiscard: return "folderProject";
        case kPurposeImportSample: return "folderSample";
        case kPurposeExportMixdown: return "folderMixdown";
        case kPurposeExportPackage: return "folderPackage";
        case kPurposeCoverImage: return "folderCover";
        case kPurposeLoadSoundFont: return "folderSoundFont";
        case kPurposeImportMidi: return "folderMidiImport";
        case kPurposeExportMidi: return "folderMidiExport";
        default: return "";
    }
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void rememberFolder(FilePlaces& places, int purpose, const std::string& chosen) {
    const char* key = folderKey(purpose);
    if (!*key || chosen.empty()) return;
    places.folders[key] = folderOf(chosen);
}

std::string startFolder(const FilePlaces& places, int purpose, const std::string& fallback) {
    auto it = places.folders.find(folderKey(purpose));
    if (it != places.folders.end() && isFolder(it->second)) return it->second;
    return fallback;
}

std::string filePlacesSettings(const FilePlaces& places) {
    std::string t;
    // Oldest first, so that reading them back in order with noteRecent rebuilds the list.
    for (auto it = places.recent.rbegin(); it != places.recent.rend(); ++it)
        t += "recent " + encodeSettingWord(*it) + "\n";
    for (const auto& [key, folder] : places.folders) t += key + " " + encodeSettingWord(folder) + "\n";
    return t;
}

bool readFilePlacesSetting(FilePlaces& places, const std::string& key, const std::string& value) {
    if (key == "recent") {
        noteRecent(places, decodeSettingWord(value));
        return true;
    }
    if (key.rfind("folder", 0) != 0) return false;
    for (int p = kPurposeOpenProject; p <= kPurposeExportMidi; ++p)
        if (key == folderKey(p)) {
            places.folders[key] = decodeSettingWord(value);
            return true;
        }
    return false;
}

}  // namespace qd
