/*
 * Reads and rewrites an INI data file under a file lock, and keeps a cached parse of it.
 * updateIniFile and DataFile::update both lock and read through lockAndRead, let the change
 * callback edit an IniFile, and replace the file with writeFileAtomically only when the callback
 * returns true. DataFile::get returns the cached parse when it was checked in the same event-loop
 * turn or when the file's stamp still matches. Otherwise it rereads the file. adopt reparses only
 * when the text's hash differs, and each new content bumps generation_.
 */
#include "platform/DataFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/EventLoop.h"
#include "platform/FileLock.h"

namespace platform {

namespace {

uint64_t hashOf(const std::string& text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    // Mixing the length into the hash separates texts whose byte-wise hashes happen to collide.
    return h ^ text.size();
}

// The text and the stamp of the same file: read through one descriptor, so a rename in
// between cannot pair new content with an old stamp. A missing file reads as empty.
bool readStamped(const std::string& path, std::string& text, FileStamp& stamp, int* err) {
    text.clear();
    stamp = FileStamp{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        // A missing file (ENOENT) succeeds with empty text and a default stamp; any other open
        // error fails with *err set.
        return *err == ENOENT;
    }
    // The stamp comes from the open descriptor before reading, so it describes the file being
    // read.
    stamp = FileStamp::ofDescriptor(fd);
    if (stamp.size > 0)
        text.reserve(static_cast<size_t>(stamp.size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file and succeeds; a negative read fails with errno in *err. EINTR
        // is retried above.
        if (n <= 0) {
            *err = n < 0 ? errno : 0;
            ::close(fd);
            return n == 0;
        }
        text.append(buf, static_cast<size_t>(n));
    }
}

UpdateResult failure(UpdateResult::Outcome outcome, std::string error) {
    return UpdateResult{outcome, std::move(error)};
}

// Takes the lock and reads the file under it; on failure *result says why.
bool lockAndRead(const std::string& path, int timeoutMs, FileLock& lock, std::string& text,
                 FileStamp& stamp, UpdateResult& result) {
    std::string error;
    if (!lock.acquire(path, timeoutMs, &error)) {
        // Busy is told from Failed only by the text of the lock's error message.
        const bool busy = error.find("keeps it locked") != std::string::npos;
        result = failure(busy ? UpdateResult::Outcome::Busy : UpdateResult::Outcome::Failed, error);
        return false;
    }
    int err = 0;
    if (!readStamped(path, text, stamp, &err)) {
        result = failure(UpdateResult::Outcome::Failed,
                         "Cannot read " + path + ": " + std::strerror(err));
        return false;
    }
    return true;
}

}  // namespace

UpdateResult updateIniFile(const std::string& path, const IniChange& change,
                           const UpdateOptions& options) {
    FileLock lock;
    std::string text;
    FileStamp stamp;
    UpdateResult result;
    if (!lockAndRead(path, options.lockTimeoutMs, lock, text, stamp, result))
        return result;
    IniFile ini(path, text);
    // A change that returns false leaves the file untouched and reports Unchanged.
    if (!change(ini))
        return UpdateResult{UpdateResult::Outcome::Unchanged, {}};
    std::string error;
    if (!writeFileAtomically(path, ini.text(), options.newFileMode, options.sync, &error))
        return failure(UpdateResult::Outcome::Failed, error);
    return UpdateResult{UpdateResult::Outcome::Written, {}};
}

DataFile::DataFile(std::string path, UpdateOptions options, bool cache)
    : ini_(std::move(path), std::string()), options_(options), cache_(cache) {}

const IniFile& DataFile::get() {
    const uint64_t turn = EventLoop::currentTurn();
    // Turn 0 never matches, so outside a loop turn the stamp is always checked.
    if (cache_ && loaded_ && trusted_ && turn != 0 && turn == checkedTurn_)
        return ini_;
    // The time is taken before the stamp and read, so the racy test below compares against when
    // the file was looked at.
    const int64_t now = realtimeNs();
    if (cache_ && loaded_ && trusted_ && FileStamp::of(path()) == stamp_) {
        checkedTurn_ = turn;
        return ini_;
    }
    std::string text;
    FileStamp stamp;
    int err = 0;
    // An unreadable file reads as empty, like a missing one.
    readStamped(path(), text, stamp, &err);
    adopt(text, stamp, now);
    return ini_;
}

void DataFile::adopt(const std::string& text, const FileStamp& stamp, int64_t lookedAtNs) {
    const uint64_t hash = hashOf(text);
    // The same bytes again (a racy stamp re-read, say) need no new parse.
    if (!loaded_ || hash != hash_) {
        ini_.setText(text);
        hash_ = hash;
        ++generation_;
    }
    loaded_ = true;
    stamp_ = stamp;
    // An untrusted stamp makes the next get reread even when the stamp still matches; identical
    // text then skips the reparse in adopt.
    trusted_ = !stamp.racy(lookedAtNs);
    checkedTurn_ = EventLoop::currentTurn();
}

UpdateResult DataFile::update(const IniChange& change, int lockTimeoutMs) {
    FileLock lock;
    std::string text;
    FileStamp stamp;
    UpdateResult result;
    const int64_t readAt = realtimeNs();
    // A negative timeout, such as -1, selects options_.lockTimeoutMs; 0 is passed on as given.
    if (!lockAndRead(path(), lockTimeoutMs < 0 ? options_.lockTimeoutMs : lockTimeoutMs, lock, text,
                     stamp, result))
        return result;
    IniFile ini(path(), text);
    if (!change(ini)) {
        // What was read under the lock is cached, so the next get in this turn sees the current
        // contents.
        adopt(text, stamp, readAt);
        return UpdateResult{UpdateResult::Outcome::Unchanged, {}};
    }
    const std::string out = ini.text();
    std::string error;
    if (!writeFileAtomically(path(), out, options_.newFileMode, options_.sync, &error)) {
        adopt(text, stamp, readAt);
        return failure(UpdateResult::Outcome::Failed, error);
    }
    // Still under the lock: nobody can have replaced the file since the rename.
    const int64_t writtenAt = realtimeNs();
    ini_ = std::move(ini);
    hash_ = hashOf(out);
    ++generation_;
    loaded_ = true;
    // The stamp is read again from the path, because the rename produced a new file.
    stamp_ = FileStamp::of(path());
    trusted_ = !stamp_.racy(writtenAt);
    checkedTurn_ = EventLoop::currentTurn();
    return UpdateResult{UpdateResult::Outcome::Written, {}};
}

}  // namespace platform
