#include "instruments/soundfont_banks.h"

namespace qd {

const SoundFont* trackSoundFont(const std::vector<const SoundFont*>& banks, const SoundFont* current,
                                const Project& project, const Track& track) {
    for (auto it = banks.rbegin(); it != banks.rend(); ++it)
        if (*it && (*it)->name == track.instrument) return *it;
    if (project.soundFontByName(track.instrument)) return nullptr;
    return current;
}

}  // namespace qd
