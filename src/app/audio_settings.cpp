#include "app/audio_settings.h"

#include <cstdlib>

#include "app/app.h"

namespace qd {

void applyAudioSettings(App& app) {
    if (!app.engine.sdlAudioUp) return;  // no audio at all (tests, or no sound system)
    if (!app.engine.reopen(app.audio.device, app.audio.bufferFrames)) app.toast("No audio device could be opened");
}

std::string encodeSettingWord(const std::string& s) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (c <= ' ' || c == '%' || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string decodeSettingWord(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string h = s.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(h.c_str(), &end, 16);
            if (end == h.c_str() + 2) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace qd
