// The output device and buffer size the musician chose (Options > Audio),
// kept in the settings file.
#pragma once
#include <string>
#include <vector>

#include "audio/engine.h"

namespace qd {

struct App;

struct AudioSettings {
    std::string device;  // "" = the system's default
    int bufferFrames = kDefaultBufferFrames;
    std::vector<std::string> devices;  // listed when the menu opens
};

// Opens the device again with app.audio's choice (a running song plays on).
void applyAudioSettings(App& app);

// The device name as one settings-file word ("%20" for a space, "%25" for "%"), and back.
std::string encodeSettingWord(const std::string& s);
std::string decodeSettingWord(const std::string& s);

}  // namespace qd
