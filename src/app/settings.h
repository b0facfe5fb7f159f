// Where the settings file lives.
#pragma once
#include <string>

namespace qd {

// Settings folder: "." in portable mode, else $XDG_CONFIG_HOME/vandrel when that is an
// absolute path, else $HOME/.config/vandrel (created 0755).
void setPortableMode(bool on);
bool portableMode();
std::string configDir();
std::string configFilePath();

}  // namespace qd
