// Loading a SoundFont bank.
#include <cstdio>

#include "app/app.h"

namespace qd {

bool App::selectSoundFont(const std::string& path) {
    auto bank = std::make_unique<SoundFont>();
    char msg[512];
    if (!sf2Load(path, *bank, msg, sizeof msg)) {
        toast(std::string("SoundFont failed: ") + msg, 3.0f);
        return false;
    }
    soundFontPath = path;
    char text[512];
    if (bank->skipped > 0)
        std::snprintf(text, sizeof text, "SoundFont '%s' loaded (%d regions, %d skipped)", bank->name.c_str(),
                      int(bank->regions.size()), bank->skipped);
    else
        std::snprintf(text, sizeof text, "SoundFont '%s' loaded (%d regions)", bank->name.c_str(),
                      int(bank->regions.size()));
    engine.setSf2(bank.get(), bank->name.c_str());  // also silences SoundFont notes already sounding
    soundFonts.push_back(std::move(bank));
    toast(text, 3.0f);
    return true;
}

}  // namespace qd
