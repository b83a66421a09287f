// The engine's transfer streams: a file on disk (downloads and uploads) and a memory buffer
// (listings). Failures throw FtpServerException with the text the client is shown.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

#include "engine/FtpSrvT.h"
#include "platform/DrivePath.h"

namespace engine {

// Files being written, by device and inode: one writer per file, whatever path names it.
using TFtpWriterSet = std::set<std::pair<uint64_t, uint64_t>>;

class TFtpFileStream : public TFtpStream {
public:
    enum Mode {
        Reading,    // existing file; others may still read and write it
        Create,     // created or truncated
        Overwrite,  // existing file, not truncated (REST)
        Append,     // existing file, not truncated
        CreateNew,  // must not exist yet (STOU)
    };
    // Opens a regular file; writing modes register the file in writers and fail when it is
    // there already. Throws FtpServerException with the reason.
    TFtpFileStream(const std::string& path, Mode mode, TFtpWriterSet* writers = nullptr);
    ~TFtpFileStream() override;

    size_t Read(char* buf, size_t len) override;
    void Write(const char* buf, size_t len) override;
    void Seek(int64_t offset) override;
    int64_t Size() const { return size_; }

private:
    platform::File file_;
    TFtpWriterSet* writers_ = nullptr;
    std::pair<uint64_t, uint64_t> key_{};
    int64_t size_ = 0;
};

class TFtpMemoryStream : public TFtpStream {
public:
    size_t Read(char* buf, size_t len) override;
    void Write(const char* buf, size_t len) override;
    void Seek(int64_t offset) override;
    const std::string& Data() const { return data_; }

private:
    std::string data_;
    size_t pos_ = 0;
};

}  // namespace engine
