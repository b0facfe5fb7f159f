// Which loaded SoundFont bank a track plays.
#pragma once
#include <vector>

#include "instruments/soundfont.h"
#include "model/project.h"

namespace qd {

// The bank of a MIDI track that is not a built-in instrument: the newest of
// `banks` whose name is the track's instrument. A name the project lists among
// its banks but none of `banks` carries (a bank not found) plays nothing; any
// other name plays `current` (projects written before they named their banks,
// and a render told which bank to use).
const SoundFont* trackSoundFont(const std::vector<const SoundFont*>& banks, const SoundFont* current,
                                const Project& project, const Track& track);

// The banks tracks choose from: every one loaded (oldest first) and the current
// one. The banks themselves belong to the document, which keeps each until it
// ends, so a plan made from this set never points at a freed bank.
struct SoundFontSet {
    std::vector<const SoundFont*> banks;
    const SoundFont* current = nullptr;

    SoundFontSet() = default;
    // One bank that every SoundFont track plays.
    SoundFontSet(const SoundFont* bank) : current(bank) {
        if (bank) banks.push_back(bank);
    }
    SoundFontSet(std::vector<const SoundFont*> list, const SoundFont* cur) : banks(std::move(list)), current(cur) {}

    const SoundFont* forTrack(const Project& project, const Track& track) const {
        return trackSoundFont(banks, current, project, track);
    }
};

}  // namespace qd
