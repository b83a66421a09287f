// The engine's transfer streams: a file on disk (downloads and uploads), a directory listing
// made as it is sent, and a memory buffer. Failures throw FtpServerException with the text the
// client is shown.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/FtpSrvFormat.h"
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

    // Reads ahead and writes behind in large blocks: the transfer's small blocks would
    // otherwise cost a system call each.
    size_t Read(char* buf, size_t len) override;
    void Write(const char* buf, size_t len) override;
    void Seek(int64_t offset) override;
    // Writes out what is held; throws on failure (a full disk shows here at the latest).
    void Flush();
    int64_t Size() const { return size_; }

    // Reading: hands out the next bytes as a region of the open file instead of a copy (for
    // AsyncSocket::SendFile), at most len of them; 0 at the end of the file. The file's size is
    // looked at again when the known end is reached, so a file that grows is sent whole.
    // Only once what was read ahead has been handed out.
    size_t TakeRegion(size_t len, int64_t& offset);
    bool ReadAhead() const { return bufPos_ != bufLen_; }
    int Handle() const { return file_.fd(); }

private:
    static constexpr size_t kBufferSize = 64 * 1024;
    platform::File file_;
    std::unique_ptr<char[]> buf_;
    size_t bufPos_ = 0;  // reading: next byte to hand out
    size_t bufLen_ = 0;  // bytes held
    bool writing_ = false;
    TFtpWriterSet* writers_ = nullptr;
    std::pair<uint64_t, uint64_t> key_{};
    int64_t size_ = 0;
    int64_t pos_ = 0;  // reading: the file offset of the next byte to read into buf_
};

// The listing of a directory, LIST lines or NLST names, in the directory's own order. Entries
// are read only as the transfer asks for bytes, so whatever the directory's size the stream
// holds one directory handle and at most one line; the handle is let go at the end of the
// directory or with the stream.
class TFtpListingStream : public TFtpStream {
public:
    // Opens the directory (throws FtpServerException when it cannot be opened). A filter, when
    // set, is asked for each entry the listing would show.
    TFtpListingStream(const std::string& dir, bool detailed, TFtpListFilter filter = {});

    size_t Read(char* buf, size_t len) override;       // throws on a directory read error
    void Write(const char* buf, size_t len) override;  // throws: a listing is read-only
    void Seek(int64_t offset) override;  // 0 starts the listing again; nothing else is possible

    size_t Buffered() const { return line_.size() - linePos_; }  // made, not yet read
    size_t EntriesRead() const { return entries_; }
    bool DirectoryOpen() const { return search_ != nullptr; }

private:
    void open();
    bool nextLine();  // false at the end

    std::string dir_;
    bool detailed_;
    TFtpListFilter filter_;
    bool root_ = false;
    int year_ = 0;  // entries of this year show the time of day
    // The last file time turned into local time: files made together share their second.
    int64_t lastMtime_ = 0;
    DosTime lastTime_;
    bool lastTimeValid_ = false;
    std::unique_ptr<platform::DirSearch> search_;
    std::string line_;
    size_t linePos_ = 0;
    size_t written_ = 0;  // bytes of entry lines made so far
    size_t entries_ = 0;
    bool done_ = false;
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
