// Where the program keeps its files: the data directory (account and data files, logs, the
// instance lock) and the settings store. --home DIR puts both in DIR.
#pragma once

#include <optional>
#include <string>

namespace config {

// --home DIR, else $XDG_DATA_HOME/tarnby-ftp, else ~/.local/share/tarnby-ftp.
std::string dataDirectory(const std::optional<std::string>& home);
// DIR/store.ini with --home, else $XDG_CONFIG_HOME/tarnby-ftp/store.ini, else
// ~/.config/tarnby-ftp/store.ini.
std::string storePath(const std::optional<std::string>& home);

}  // namespace config
