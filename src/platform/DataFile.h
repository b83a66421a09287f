// One INI data file and the one way it is read and changed in this process: a cached copy for
// every reader, re-read whenever the file changes on disk, and a read-change-write for every
// writer that holds the file's lock (FileLock) from the read to the rename, so that neither
// this process nor another one (the command line, say) ever writes over an update it has not
// seen. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileStamp.h"
#include "platform/IniFile.h"

namespace platform {

struct UpdateOptions {
    unsigned newFileMode = 0644;
    IniFile::Sync sync = IniFile::Sync::Durable;
    // A writer gives up after this long instead of waiting for ever behind another one.
    int lockTimeoutMs = 5000;
};

struct UpdateResult {
    enum class Outcome {
        Written,    // the change is on disk
        Unchanged,  // the change said there was nothing to write
        Busy,       // the lock could not be had in time; nothing was written
        Failed,     // the lock file or the write failed; the file is as it was
    };
    Outcome outcome = Outcome::Failed;
    std::string error;  // Busy and Failed: what the owner is told

    bool written() const { return outcome == Outcome::Written; }
    // Nothing went wrong (whether or not something had to be written).
    bool ok() const { return outcome == Outcome::Written || outcome == Outcome::Unchanged; }
};

// The change gets the file as it is on disk under the lock and returns true to have it
// written, false to leave it as it is.
using IniChange = std::function<bool(IniFile& file)>;

// A one-off locked read-change-write, for files nobody reads between writes.
UpdateResult updateIniFile(const std::string& path, const IniChange& change,
                           const UpdateOptions& options = {});

class DataFile {
public:
    // With cache false every get() reads the file afresh.
    explicit DataFile(std::string path, UpdateOptions options = {}, bool cache = true);
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    const std::string& path() const { return ini_.path(); }
    const UpdateOptions& options() const { return options_; }

    // The file as it is on disk now; re-read when its stamp changed or may have. Inside an
    // event-loop turn the stamp is looked at once per turn: whatever the turn handles was
    // ready before it began.
    const IniFile& get();
    // Changes whenever get() or update() finds or makes other content than before.
    uint64_t generation() const { return generation_; }

    // Locked read-change-write. Afterwards the cached copy is what was written (or read).
    // lockTimeoutMs < 0 takes the options' time-out.
    UpdateResult update(const IniChange& change, int lockTimeoutMs = -1);

private:
    void adopt(const std::string& text, const FileStamp& stamp, int64_t lookedAtNs);

    IniFile ini_;
    UpdateOptions options_;
    bool cache_;
    bool loaded_ = false;
    bool trusted_ = false;
    FileStamp stamp_;
    uint64_t checkedTurn_ = 0;  // the loop turn whose look found a trusted stamp
    uint64_t hash_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace platform
