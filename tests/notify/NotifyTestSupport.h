// Shared bits of the notification tests: a program that records its arguments, and pumping the
// event loop until every started program has ended and been reaped.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "notify/ProgramLauncher.h"
#include "platform/EventLoop.h"
#include "support/TempDir.h"

namespace notifytest {

// Writes <dir>/argv.sh, which stores its arguments NUL-separated in <dir>/argv.out.
inline std::string writeArgvRecorder(const testsupport::TempDir& dir) {
    dir.write("argv.sh",
              "#!/bin/sh\n"
              "out=\"$(dirname \"$0\")/argv.out\"\n"
              ": > \"$out.part\"\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n"
              "mv \"$out.part\" \"$out\"\n");
    std::string path = dir.file("argv.sh");
    chmod(path.c_str(), 0755);
    return path;
}

inline std::vector<std::string> recordedArgs(const testsupport::TempDir& dir) {
    std::ifstream in(dir.file("argv.out"), std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

// Runs the loop until the launcher has reaped every child (bounded, so a fault fails the test
// instead of hanging it).
inline bool pumpUntilReaped(platform::EventLoop& loop, const notify::ProgramLauncher& launcher) {
    for (int i = 0; i < 300 && launcher.runningCount() > 0; ++i)
        loop.runOnce(100);
    return launcher.runningCount() == 0;
}

// True when pid is a zombie child of this process (ended but never reaped).
inline bool isOurZombie(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;  // gone: reaped
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid == getpid() && state == 'Z';
}

}  // namespace notifytest
