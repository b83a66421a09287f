/*
 * Takes an exclusive, non-blocking flock on a lock file inside the data directory and hands back
 * an object that owns the open descriptor; closing it in the destructor releases the lock.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

SingleInstance::Result SingleInstance::acquire(const std::string& directory,
                                               std::unique_ptr<SingleInstance>& out,
                                               std::string* error) {
    const auto fail = [&](const std::string& what, int err) {
        if (error)
            *error = what + ": " + std::strerror(err);
        return Result::Failed;
    };
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) {
        std::filesystem::create_directories(directory, ec);
        if (ec)
            return fail(directory, ec.value());
    }
    const std::string path = directory + "/" + kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(path, errno);
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, reported as AlreadyRunning; the
    // descriptor is closed either way so nothing leaks.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::AlreadyRunning;
        return fail(path, err);
    }
    // Constructed only after the lock is held; out is left untouched on every other result.
    out.reset(new SingleInstance(fd));
    return Result::Acquired;
}

SingleInstance::~SingleInstance() {
    ::close(fd_);
}

}  // namespace platform
