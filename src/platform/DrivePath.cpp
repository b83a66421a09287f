/*
 * Maps drive paths to POSIX paths and back, and wraps the system calls the file engine uses. Each
 * call that takes a path runs posixFromDrive first and answers ENOENT when it gives nothing.
 * Otherwise it returns 0 or an errno instead of throwing. File owns one descriptor and closes it
 * on reset or destruction. DirSearch owns one open directory stream and stats each entry as it is
 * read.
 */
#include "platform/DrivePath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Only drive C, in either case, maps, and only when a separator or nothing follows the colon. For
// example "c:\a\\b/" becomes "/a/b/", because a separator is dropped whenever the output already
// ends in one.
std::optional<std::string> posixFromDrive(std::string_view p) {
    if (p.size() < 2 || p[1] != ':' || (p[0] != 'C' && p[0] != 'c'))
        return std::nullopt;
    std::string_view rest = p.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
        return std::nullopt;
    std::string out = "/";
    for (char c : rest) {
        // A control byte (below 32) anywhere makes the whole path unmappable rather than reaching
        // the kernel.
        if (static_cast<unsigned char>(c) < 32)
            return std::nullopt;
        char m = c == '\\' ? '/' : c;
        if (m == '/' && out.back() == '/')
            continue;
        out += m;
    }
    return out;
}

std::string driveFromPosix(std::string_view p) {
    std::string out = "C:";
    // A relative name gets a backslash after the drive, so "a/b" and "/a/b" both give "C:\a\b".
    if (p.empty() || p[0] != '/')
        out += '\\';
    for (char c : p)
        out += c == '/' ? '\\' : c;
    return out;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // The self-check stops a self-move from closing the descriptor it keeps. Otherwise the old
        // descriptor is closed before this object takes over the other one.
        reset();
        fd_ = o.release();
    }
    return *this;
}

int File::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void File::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ssize_t File::read(void* buf, size_t len) {
    for (;;) {
        ssize_t n = ::read(fd_, buf, len);
        if (n >= 0)
            return n;
        // EINTR is retried, so callers see only real failures, as a negative errno.
        if (errno != EINTR)
            return -errno;
    }
}

ssize_t File::writeAll(const void* buf, size_t len) {
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd_, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        // A zero-byte write makes no progress, so reporting EIO ends what would otherwise loop for
        // ever.
        if (n == 0)
            return -EIO;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int File::seek(int64_t offset) {
    // Unlike read and writeAll, this returns a positive errno, or 0 on success.
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

namespace {

void fillInfo(const struct stat& st, FileInfo& info) {
    info.kind = S_ISREG(st.st_mode)   ? EntryKind::Regular
                : S_ISDIR(st.st_mode) ? EntryKind::Directory
                                      : EntryKind::Other;
    info.size = st.st_size;
    info.mtime = st.st_mtim.tv_sec;
    info.mode = st.st_mode;
    info.dev = st.st_dev;
    info.ino = st.st_ino;
}

}  // namespace

int statPath(std::string_view drivePath, FileInfo& info) {
    auto p = posixFromDrive(drivePath);
    if (!p)
        return ENOENT;
    struct stat st;
    // When stat fails, as it does for a dangling link, lstat describes the link itself. The errno
    // returned is then lstat's.
    if (::stat(p->c_str(), &st) != 0 && ::lstat(p->c_str(), &st) != 0)
        return errno;
    fillInfo(st, info);
    return 0;
}

bool statRegularFile(std::string_view drivePath, FileInfo& info) {
    return statPath(drivePath, info) == 0 && info.kind == EntryKind::Regular;
}

int openRegular(std::string_view drivePath, OpenMode mode, File& file, FileInfo& info) {
    auto p = posixFromDrive(drivePath);
    if (!p)
        return ENOENT;
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::Write:
            flags |= O_WRONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::Create:
            flags |= O_WRONLY | O_CREAT;
            break;
        case OpenMode::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
    }
    int fd = ::open(p->c_str(), flags, 0666);
    if (fd < 0)
        return errno;
    // From here f owns fd, so each early return below closes it.
    File f(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fillInfo(st, info);
    file = std::move(f);
    return 0;
}

int removeFile(std::string_view drivePath) {
    auto p = posixFromDrive(drivePath);
    if (!p)
        return ENOENT;
    return ::unlink(p->c_str()) == 0 ? 0 : errno;
}

int renameNoReplace(std::string_view from, std::string_view to) {
    auto f = posixFromDrive(from);
    auto t = posixFromDrive(to);
    if (!f || !t)
        return ENOENT;
    // RENAME_NOREPLACE makes the existence check and the rename one step, so an existing target is
    // never overwritten.
    return ::renameat2(AT_FDCWD, f->c_str(), AT_FDCWD, t->c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

int makeDirectory(std::string_view drivePath) {
    auto p = posixFromDrive(drivePath);
    if (!p)
        return ENOENT;
    return ::mkdir(p->c_str(), 0777) == 0 ? 0 : errno;
}

int removeDirectory(std::string_view drivePath) {
    auto p = posixFromDrive(drivePath);
    if (!p)
        return ENOENT;
    return ::rmdir(p->c_str()) == 0 ? 0 : errno;
}

DirSearch::~DirSearch() {
    if (dir_)
        ::closedir(static_cast<DIR*>(dir_));
}

int DirSearch::open(std::string_view driveDir) {
    // Reopening closes the earlier stream first. After a failed open, next() returns false.
    if (dir_)
        ::closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    error_ = 0;
    auto p = posixFromDrive(driveDir);
    if (!p)
        return ENOENT;
    DIR* d = ::opendir(p->c_str());
    if (!d)
        return errno;
    dir_ = d;
    return 0;
}

bool DirSearch::next(Entry& entry) {
    if (!dir_)
        return false;
    DIR* d = static_cast<DIR*>(dir_);
    // errno is cleared so that a null from readdir can be told apart. The end of the directory
    // leaves errno at 0, while a read error sets it and error() reports it.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
        error_ = errno;
        return false;
    }
    entry.name = e->d_name;
    struct stat st;
    // Each name is stat'ed relative to the open directory, following links first and falling back
    // to the link itself.
    entry.infoOk = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 ||
                   ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    entry.info = FileInfo{};
    if (entry.infoOk)
        fillInfo(st, entry.info);
    return true;
}

std::string errorText(int err) {
    char buf[256];
    // The GNU strerror_r returns a pointer to the text, which need not be buf. The text is copied
    // into the result before buf goes out of scope.
    return ::strerror_r(err, buf, sizeof buf);
}

}  // namespace platform
