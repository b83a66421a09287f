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
// The picture of an account by its stored image index ("icon"): 1 disconnect, 2 connect,
// 3 user, 4 group, 5 admin, 6 users, 7 users2, 8 bridge, 9 lock, 10 favourites, 11 world;
// anything else shows the user picture. Views keep the icons they show (each is rendered
// once per icon object).
QIcon accountIcon(long long index);
// A file path for the tray ("setTrayIcon" at start), used when it can be read.
QIcon iconFromFile(const std::string& path);

}  // namespace gui
