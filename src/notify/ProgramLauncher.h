// Starts notification programs without a shell (posix_spawn with an argument vector) and never
// waits for them: at most kMaxRunning run at once, and every child is reaped when it ends,
// through a pidfd watched on the event loop (or, where pidfds are missing, a periodic
// waitpid(WNOHANG)). Owns the pidfds of its running children. Loop thread only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/DrivePath.h"
#include "platform/EventLoop.h"

namespace notify {

class ProgramLauncher {
public:
    static constexpr size_t kMaxRunning = 16;
    static constexpr int64_t kPollMs = 500;

    enum class Reaping { Pidfd, Poll };
    using RawLog = std::function<void(const std::string& line)>;

    // rawLog receives the line of a start skipped over the limit.
    ProgramLauncher(platform::EventLoop& loop, RawLog rawLog, Reaping reaping = Reaping::Pidfd);
    ~ProgramLauncher();
    ProgramLauncher(const ProgramLauncher&) = delete;
    ProgramLauncher& operator=(const ProgramLauncher&) = delete;

    // Runs program (a path, or a bare name looked up in PATH) with args after argv[0]. stdin is
    // /dev/null, no descriptor but stdout and stderr is inherited, signal dispositions and mask
    // start from the defaults. Returns the child's pid, or -1 when it was skipped over the limit
    // or could not be started (silently: a missing program is not reported).
    pid_t start(const std::string& program, const std::vector<std::string>& args);

    size_t runningCount() const { return running_.size(); }
    std::vector<pid_t> runningPids() const;

private:
    void reap(pid_t pid);
    void pollAll();

    platform::EventLoop& loop_;
    RawLog rawLog_;
    Reaping reaping_;
    std::map<pid_t, platform::File> running_;  // pid -> its pidfd (closed when polled)
    platform::EventLoop::TimerId pollTimer_ = 0;
};

}  // namespace notify
