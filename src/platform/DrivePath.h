// Drive paths on Linux: drive C: is the POSIX root (C:\srv\ftp\x.txt is /srv/ftp/x.txt); no
// other drive and no UNC share exists. Every file-system call of the FTP engine goes through
// here, so a path that cannot be mapped simply fails as "not found" (ENOENT).
// Owns nothing but the fds of the File and DirSearch objects it hands out. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "C:\a\b" -> "/a/b" (drive letter in either case; "C:" alone is the root). Other drives, UNC
// paths, drive-relative paths ("C:x") and texts with control bytes give nothing.
std::optional<std::string> posixFromDrive(std::string_view drivePath);
// "/a/b" -> "C:\a\b". A slash-separated name keeps its backslashes, which is why such a Linux
// name is listed but cannot be addressed.
std::string driveFromPosix(std::string_view posixPath);

// One owner for a file descriptor.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File() { reset(); }
    File(File&& o) noexcept : fd_(o.release()) {}
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release();
    void reset();

    // Return the count, or -errno on failure; short counts only at end of file.
    ssize_t read(void* buf, size_t len);
    ssize_t writeAll(const void* buf, size_t len);
    int seek(int64_t offset);  // 0 or errno

private:
    int fd_ = -1;
};

enum class EntryKind { Regular, Directory, Other };

struct FileInfo {
    EntryKind kind = EntryKind::Other;
    int64_t size = 0;
    int64_t mtime = 0;  // seconds since the epoch
    mode_t mode = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// stat (links followed; a dangling link describes itself). Returns 0 or errno.
int statPath(std::string_view drivePath, FileInfo& info);
// True (info filled) when the path names a regular file, links followed.
bool statRegularFile(std::string_view drivePath, FileInfo& info);

enum class OpenMode {
    Read,       // existing file, read only
    Write,      // existing file, write only, not truncated
    ReadWrite,  // existing file, not truncated
    Create,     // created when missing, not truncated here (see truncate)
    CreateNew,  // created exclusively; fails with EEXIST
};

// Opens a regular file only: opening never blocks on a FIFO or device (O_NONBLOCK|O_NOCTTY)
// and anything but a regular file is closed again and refused (EISDIR for a directory,
// EINVAL otherwise). Returns 0 or errno; info describes the opened file.
int openRegular(std::string_view drivePath, OpenMode mode, File& file, FileInfo& info);

int removeFile(std::string_view drivePath);                       // unlink
int renameNoReplace(std::string_view from, std::string_view to);  // EEXIST if to exists
int makeDirectory(std::string_view drivePath);                    // one level, mode 0777&~umask
int removeDirectory(std::string_view drivePath);                  // empty directories only

// A directory's entries in the order the file system gives them, "." and ".." included.
class DirSearch {
public:
    struct Entry {
        std::string name;
        FileInfo info;
        bool infoOk = false;  // false when neither stat nor lstat succeeded
    };
    DirSearch() = default;
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    int open(std::string_view driveDir);  // 0 or errno
    bool next(Entry& entry);              // false at the end or on a read error
    int error() const { return error_; }  // errno of a failed read, 0 otherwise

private:
    void* dir_ = nullptr;  // DIR*
    int error_ = 0;
};

// Text of an errno value ("No such file or directory").
std::string errorText(int err);

}  // namespace platform
