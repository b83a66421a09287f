/*
 * Builds each data file's full path from one directory name. Trailing slashes are cut first, so
 * "/srv/data//" gives "/srv/data/users.dat". "/" keeps its one slash, and an empty directory
 * leaves bare names relative to the working directory.
 */
#include "platform/DataFiles.h"

namespace platform {

DataFiles DataFiles::inDirectory(const std::string& directory) {
    std::string dir = directory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const std::string base = dir.empty() ? std::string() : dir == "/" ? dir : dir + "/";
    DataFiles f;
    f.directory = dir;
    f.users = base + "users.dat";
    f.groups = base + "groups.dat";
    f.admins = base + "admins.dat";
    f.bans = base + "bans.dat";
    f.ipAccess = base + "ip.dat";
    f.stats = base + "stats.dat";
    f.statTree = base + "stat_tree.dat";
    f.news = base + "info.dat";
    f.settings = base + "settings.ini";
    f.logs = base + "logs/";
    return f;
}

}  // namespace platform
