// The files of one data directory, named in one place: account and group files, bans and IP
// access lists, statistics, news, notification settings, the instance lock and the logs.
#pragma once

#include <string>

namespace platform {

struct DataFiles {
    std::string directory;  // without a trailing slash
    std::string users;      // users.dat
    std::string groups;     // groups.dat
    std::string admins;     // admins.dat
    std::string bans;       // bans.dat
    std::string ipAccess;   // ip.dat
    std::string stats;      // stats.dat
    std::string statTree;   // stat_tree.dat
    std::string news;       // info.dat
    std::string settings;   // settings.ini (notification choices)
    std::string logs;       // logs/, with its trailing slash

    static DataFiles inDirectory(const std::string& directory);
};

// users.dat, admins.dat and stats.dat hold passwords and who logged in from where: nobody but
// the owner may read them.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0644;

}  // namespace platform
