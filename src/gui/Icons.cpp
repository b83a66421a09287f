/*
 * Maps each Picture to a built-in SVG resource and lets four of them be replaced by a readable
 * icon file in the data directory's images folder. It also maps account image indexes to
 * resources. The built-in resources are registered on the first call of resourceIcon, which every
 * built-in lookup goes through.
 */
#include "gui/Icons.h"

#include <QFileInfo>
#include <iterator>

// Resources of a static library are registered by hand (outside any namespace).
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace gui {

namespace {

// Online and Connected share one picture, as do Offline and Disconnected; the last return covers
// values outside the enum.
const char* builtIn(Picture picture) {
    switch (picture) {
        case Picture::App:
            return ":/icons/tarnby-ftp.svg";
        case Picture::Online:
        case Picture::Connected:
            return ":/icons/online.svg";
        case Picture::Offline:
        case Picture::Disconnected:
            return ":/icons/offline.svg";
    }
    return ":/icons/tarnby-ftp.svg";
}

// App has no replacement file, and nullptr sends icon() straight to the built-in picture.
const char* replacement(Picture picture) {
    switch (picture) {
        case Picture::Online:
            return "online.ico";
        case Picture::Offline:
            return "offline.ico";
        case Picture::Connected:
            return "conn.ico";
        case Picture::Disconnected:
            return "dis.ico";
        case Picture::App:
            break;
    }
    return nullptr;
}

}  // namespace

QIcon iconFromFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // An empty path, or anything that is not a regular file, gives a null icon.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    QIcon loaded(file);
    // A file Qt cannot read as an icon has no sizes; it becomes a null icon so callers can test
    // isNull().
    return loaded.availableSizes().isEmpty() ? QIcon() : loaded;
}

QIcon resourceIcon(const char* path) {
    // The static's initializer runs the registration once, before the first icon is built.
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    return QIcon(path);
}

QIcon icon(Picture picture, const std::string& dataDirectory) {
    // An empty data directory skips the replacement. For example, Connected with "/d" tries
    // "/d/images/conn.ico" and falls back to ":/icons/online.svg" when that file is missing or
    // unreadable.
    if (const char* name = replacement(picture); name && !dataDirectory.empty()) {
        QIcon own = iconFromFile(dataDirectory + "/images/" + name);
        if (!own.isNull())
            return own;
    }
    return resourceIcon(builtIn(picture));
}

QIcon accountIcon(long long index) {
    static const char* const pictures[] = {
        ":/icons/user.svg",   ":/icons/offline.svg", ":/icons/online.svg", ":/icons/user.svg",
        ":/icons/users.svg",  ":/icons/admin.svg",   ":/icons/users.svg",  ":/icons/users.svg",
        ":/icons/bridge.svg", ":/icons/lock.svg",    ":/icons/star.svg",   ":/icons/world.svg",
    };
    // Indexes out of range, such as -1 or 12, use entry 0, the user picture.
    const bool known = index >= 0 && index < static_cast<long long>(std::size(pictures));
    return resourceIcon(pictures[known ? index : 0]);
}

}  // namespace gui
