// One running instance per data directory: an exclusive flock on DIR/TNBYSVR.lock, held for as
// long as the object lives (the kernel drops it when the process ends, even on a crash).
// Owned by whoever runs start-up; keep it alive for the whole run.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SingleInstance {
public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    // Creates the directory if needed. Another holder gives AlreadyRunning and leaves every
    // file as it was; Failed (with *error) when the lock file cannot be opened at all.
    static Result acquire(const std::string& directory, std::unique_ptr<SingleInstance>& out,
                          std::string* error = nullptr);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    static constexpr const char* kLockName = "TNBYSVR.lock";

private:
    explicit SingleInstance(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
