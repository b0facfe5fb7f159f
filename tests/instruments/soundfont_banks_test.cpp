// Which bank a track plays: by name among the loaded banks, silent when the
// project names a bank that is not loaded, the current bank otherwise.
#include <gtest/gtest.h>

#include "instruments/soundfont_banks.h"

using namespace qd;

TEST(TrackSoundFont, ByNameNewestFirstMissingSilentOtherwiseCurrent) {
    SoundFont keys, pads, keysAgain, current;
    keys.name = keysAgain.name = "Keys";
    pads.name = "Pads";
    current.name = "Current";
    const std::vector<const SoundFont*> banks = {&keys, &pads, &keysAgain};
    Project project;
    project.useSoundFont("Keys", "/b/Keys.sf2");
    project.useSoundFont("Lost", "/b/Lost.sf2");
    struct Case {
        const char* instrument;
        const SoundFont* expected;
    } cases[] = {
        {"Keys", &keysAgain},  // the newest of that name
        {"Pads", &pads},       // loaded, though the project does not list it yet
        {"Lost", nullptr},     // the project's bank, not found: silent
        {"GM", &current},      // a name from before projects listed their banks
    };
    for (const Case& c : cases) {
        Track t;
        t.kind = kTrackMidi;
        t.instrument = c.instrument;
        EXPECT_EQ(trackSoundFont(banks, &current, project, t), c.expected) << c.instrument;
    }
    Track t;
    t.instrument = "GM";
    EXPECT_EQ(trackSoundFont({}, nullptr, project, t), nullptr);
}
