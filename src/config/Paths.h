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
// The desktop's run-at-start entry: $XDG_CONFIG_HOME/autostart/tarnby-ftp.desktop, else
// ~/.config/autostart/tarnby-ftp.desktop. Empty with --home: a run on its own data directory
// neither reads nor replaces the entry of the user's own server (which starts without it).
std::string autostartPath(const std::optional<std::string>& home);

}  // namespace config
