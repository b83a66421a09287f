/*
 * Takes an exclusive flock on a separate lock file for a data file, polling until a time-out. The
 * lock is held for as long as the descriptor stays open, and release() or the next acquire() drops
 * it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

bool FileLock::acquire(const std::string& dataPath, int timeoutMs, std::string* error) {
    release();
    const std::string path = lockPathOf(dataPath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // A negative time-out counts as 0, which allows one attempt before failing.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // Writers hold the lock for milliseconds; poll with short, growing pauses.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        const int err = errno;
        // EWOULDBLOCK means another holder has the lock, and EINTR is simply retried. Any other
        // error fails at once.
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            if (error)
                *error = "Cannot lock " + path + ": " + std::strerror(err);
            return false;
        }
        if (Clock::now() >= deadline) {
            ::close(fd);
            if (error)
                *error = "Cannot lock " + path + ": another program keeps it locked";
            return false;
        }
        std::this_thread::sleep_for(pause);
        // Pauses double from 200 µs (400, 800, … 6400 µs) and stay at 10 ms from then on.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
