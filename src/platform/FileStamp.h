// What tells one version of a file on disk from another: device, inode, size, and the
// modification and change times in nanoseconds. File systems take those times from a coarse
// clock, so a file changed just before it was looked at may change again without getting a
// new stamp; such a recent stamp is not trusted as proof that nothing changed since.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// CLOCK_REALTIME in nanoseconds: the clock file times are taken from.
int64_t realtimeNs();

struct FileStamp {
    bool exists = false;
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;

    static FileStamp of(const std::string& path);  // a missing file has a stamp too
    static FileStamp ofDescriptor(int fd);

    // True when the file changed so shortly before `lookedAtNs` that a later change could
    // keep this very stamp.
    bool racy(int64_t lookedAtNs) const;

    bool operator==(const FileStamp&) const = default;
};

// Tells whether a file changed on disk since it was last looked at; its creation or removal
// counts as a change. A change right after a look is not missed: a racy stamp reports a change
// at the next look as well.
class FileWatch {
public:
    FileWatch() = default;
    explicit FileWatch(std::string path) : path_(std::move(path)) {}

    // Records the file as it is now.
    void take();
    // True when the file may differ from the last record; the new state is recorded.
    bool changed();

private:
    std::string path_;
    FileStamp stamp_;
    bool trusted_ = false;
};

}  // namespace platform
