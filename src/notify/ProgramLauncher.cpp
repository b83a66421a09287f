/*
 * Spawns notification programs with posix_spawnp and keeps each child in running_ until it is
 * reaped. After a spawn, a pidfd is watched on the event loop, and its readiness calls reap. When
 * no pidfd is available, one shared repeating timer calls pollAll instead; pollAll reaps without
 * blocking and cancels the timer once no polled child is left. The destructor drops the watches
 * and the timer and collects any child that has already ended.
 */
#include "notify/ProgramLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace notify {

namespace {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // The child may already have ended: a pidfd of an unreaped child still works.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    // The caller treats this like any failed open and falls back to polling.
    errno = ENOSYS;
    return -1;
#endif
}

// True once the child is gone (reaped now, or not our child any more).
bool collect(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG this checks and never waits: 0 means still running. ECHILD means the pid is no
    // longer our child, which also counts as gone.
    return r == pid || (r < 0 && errno == ECHILD);
}

// Spawn attributes and file actions released at scope end.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool ok = false;

    // On a failed init, ok stays false and start gives up; the destructor releases only what was
    // initialized.
    SpawnSetup() {
        if (posix_spawnattr_init(&attr) != 0)
            return;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attr);
            return;
        }
        ok = true;
        // A blocked or ignored signal of ours (SIGPIPE, the headless SIGINT/SIGTERM) would
        // otherwise be inherited across exec.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attr, &none);
        // Every catchable signal starts at its default action in the child; SIGKILL and SIGSTOP
        // cannot be changed, so they are left out of the set.
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The child's stdin reads from /dev/null, so the child never reads from ours.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // A long-lived program must not hold our listening socket or data files open.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    }
    ~SpawnSetup() {
        if (ok) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
        }
    }
};

}  // namespace

ProgramLauncher::ProgramLauncher(platform::EventLoop& loop, RawLog rawLog, Reaping reaping)
    : loop_(loop), rawLog_(std::move(rawLog)), reaping_(reaping) {}

ProgramLauncher::~ProgramLauncher() {
    loop_.cancelTimer(pollTimer_);
    for (auto& [pid, pidfd] : running_) {
        if (pidfd.isOpen())
            loop_.unwatch(pidfd.fd());
        collect(pid);  // the ones still running are left to end on their own
    }
}

pid_t ProgramLauncher::start(const std::string& program, const std::vector<std::string>& args) {
    // The limit is checked first, so a start over the limit is logged even for an empty program
    // name.
    if (running_.size() >= kMaxRunning) {
        if (rawLog_)
            rawLog_("Notification program not started (" + std::to_string(kMaxRunning) +
                    " still running): " + program);
        return -1;
    }
    if (program.empty())
        return -1;
    SpawnSetup setup;
    if (!setup.ok)
        return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // argv[0] is the program as given; the reserve covers it and the terminating null, and the
    // pointers stay valid because program and args outlive the spawn.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // A bare name is looked up in PATH; a failed spawn leaves nothing to track.
    if (posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ) != 0)
        return -1;

    platform::File pidfd(reaping_ == Reaping::Pidfd ? openPidfd(pid) : -1);
    if (pidfd.isOpen())
        loop_.watch(pidfd.fd(), EPOLLIN, [this, pid](uint32_t) { reap(pid); });
    else if (pollTimer_ == 0)
        pollTimer_ = loop_.addTimer(
            kPollMs, [this] { pollAll(); }, true);
    // The map keeps the pidfd open until its child is reaped.
    running_.emplace(pid, std::move(pidfd));
    return pid;
}

std::vector<pid_t> ProgramLauncher::runningPids() const {
    std::vector<pid_t> pids;
    for (const auto& entry : running_)
        pids.push_back(entry.first);
    return pids;
}

void ProgramLauncher::reap(pid_t pid) {
    auto it = running_.find(pid);
    // While collect still sees the child running, the entry and its watch stay for a later event.
    if (it == running_.end() || !collect(pid))
        return;
    if (it->second.isOpen())
        loop_.unwatch(it->second.fd());
    running_.erase(it);
}

void ProgramLauncher::pollAll() {
    bool anyPolled = false;
    for (auto it = running_.begin(); it != running_.end();) {
        // Only entries without a pidfd are polled here; the others are left to their watch.
        if (!it->second.isOpen() && collect(it->first)) {
            it = running_.erase(it);
            continue;
        }
        anyPolled = anyPolled || !it->second.isOpen();
        ++it;
    }
    if (!anyPolled) {
        // Reset to 0 so that the next start without a pidfd creates a new timer.
        loop_.cancelTimer(pollTimer_);
        pollTimer_ = 0;
    }
}

}  // namespace notify
