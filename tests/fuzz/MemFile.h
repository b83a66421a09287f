// Bytes as a file that the INI reader opens by name, without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

class MemFile {
public:
    MemFile() : fd_(::memfd_create("tarnby-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0)
            std::abort();
    }
    ~MemFile() { ::close(fd_); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the content; returns the name to open it by.
    const std::string& hold(std::string_view bytes) {
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        return name_;
    }

private:
    int fd_;
    std::string name_ = "/proc/self/fd/" + std::to_string(fd_);
};
