// An exclusive lock, between processes, on one data file for the time of a read-change-write.
// It is taken on a companion file (the data file's path + ".lock") that is never replaced: the
// data file itself is renamed over at every write, so a lock on it would be a lock on a file
// that is already gone for the next reader. Released when the object goes (or the process
// ends, even by a crash).
#pragma once

#include <string>

namespace platform {

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static std::string lockPathOf(const std::string& dataPath) { return dataPath + ".lock"; }

    // Waits at most timeoutMs for the lock of dataPath; false, with *error, when another holder
    // keeps it that long or the lock file cannot be opened (the directory must exist).
    bool acquire(const std::string& dataPath, int timeoutMs, std::string* error = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
