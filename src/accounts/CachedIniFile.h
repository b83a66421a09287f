// An INI file read once and re-read whenever the file on disk changes, so a saved edit (ours or
// the owner's, by hand) applies at the next look-up. Loop thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace accounts {

class CachedIniFile {
public:
    // With `enabled` false every get() reads the file afresh.
    explicit CachedIniFile(std::string path, bool enabled = true);

    // The file's current content: stats the file and re-reads it when anything that identifies
    // a version changed (device, inode, size, modification and change times in nanoseconds).
    const platform::IniFile& get();
    const std::string& path() const { return ini_.path(); }
    // Forces the next get() to read the file.
    void invalidate() { trusted_ = false; }

private:
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::string& path);

    platform::IniFile ini_;
    bool enabled_;
    bool trusted_ = false;
    Stamp stamp_;
};

}  // namespace accounts
