// Tells whether a file changed on disk since it was last looked at: modification time with
// nanoseconds, size and inode. A missing file has a signature too, so its creation or removal
// counts as a change.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace app {

class FileSignature {
public:
    FileSignature() = default;
    explicit FileSignature(std::string path) : path_(std::move(path)) {}

    // Records the file as it is now.
    void take();
    // True when the file differs from the last record; the new state is recorded.
    bool changed();

private:
    struct State {
        bool exists = false;
        timespec mtime{};
        off_t size = 0;
        ino_t inode = 0;
        bool operator==(const State& o) const;
    };
    State read() const;

    std::string path_;
    State state_;
};

}  // namespace app
