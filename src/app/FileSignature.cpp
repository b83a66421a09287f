/*
 * Compares stat() snapshots of one path. take() records a snapshot. changed() reads a fresh one,
 * reports whether any field differs and keeps the fresh one, so each change is reported once.
 */
#include "app/FileSignature.h"

#include <sys/stat.h>

namespace app {

bool FileSignature::State::operator==(const State& o) const {
    return exists == o.exists && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && size == o.size && inode == o.inode;
}

FileSignature::State FileSignature::read() const {
    State s;
    struct stat st;
    // A failed stat leaves every field at its default, so two reads of a missing file compare
    // equal.
    if (::stat(path_.c_str(), &st) == 0) {
        s.exists = true;
        s.mtime = st.st_mtim;
        s.size = st.st_size;
        s.inode = st.st_ino;
    }
    return s;
}

void FileSignature::take() {
    state_ = read();
}

bool FileSignature::changed() {
    const State now = read();
    if (now == state_)
        return false;
    state_ = now;
    return true;
}

}  // namespace app
