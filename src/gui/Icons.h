// The window's pictures: our own art, or the owner's replacements from the data directory's
// "images" folder (online.ico, offline.ico for the tray; conn.ico, dis.ico for the status
// picture) when they exist.
#pragma once

#include <QIcon>
#include <string>

namespace gui {

enum class Picture { App, Online, Offline, Connected, Disconnected };

// One of our own pictures by resource path (":/icons/home.svg").
QIcon resourceIcon(const char* path);
QIcon icon(Picture picture, const std::string& dataDirectory = {});
// A file path for the tray ("setTrayIcon" at start), used when it can be read.
QIcon iconFromFile(const std::string& path);

}  // namespace gui
