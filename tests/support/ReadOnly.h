// A folder made read-only for the length of a test, which refuses writes even when the tests
// run as root: root's override of permission bits is dropped for this thread's file operations
// meanwhile (setfsuid to nobody), and everything is restored at the end.
#pragma once

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        struct stat st {};
        mode_ = ::stat(path_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0755;
        ::chmod(path_.c_str(), 0555);
        if (::geteuid() == 0)
            oldFsuid_ = ::setfsuid(65534);
    }
    ~ReadOnlyFolder() {
        if (oldFsuid_ >= 0)
            ::setfsuid(static_cast<uid_t>(oldFsuid_));
        ::chmod(path_.c_str(), mode_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string path_;
    mode_t mode_ = 0755;
    int oldFsuid_ = -1;
};

}  // namespace testsupport
