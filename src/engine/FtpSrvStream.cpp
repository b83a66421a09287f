/*
 * Implements the file and memory transfer streams. A writing TFtpFileStream claims its file's
 * device and inode in the shared writer set for its whole life, and the destructor gives the claim
 * back after a last flush. Reads go ahead through pread at the stream's own offset, and writes
 * collect in one 64 KiB buffer; writing_ tells Flush which of the two the buffer holds. TakeRegion
 * serves the same offset as Read, so a sender must drain the read-ahead first. TFtpMemoryStream is
 * a string with a cursor.
 */
#include "engine/FtpSrvStream.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace engine {

using platform::errorText;

TFtpFileStream::TFtpFileStream(const std::string& path, Mode mode, TFtpWriterSet* writers) {
    using platform::OpenMode;
    // Append opens ReadWrite and Overwrite falls through to Write. Create does not truncate here;
    // that is left until the writer claim succeeds.
    OpenMode om = mode == Reading     ? OpenMode::Read
                  : mode == Create    ? OpenMode::Create
                  : mode == CreateNew ? OpenMode::CreateNew
                  : mode == Append    ? OpenMode::ReadWrite
                                      : OpenMode::Write;
    platform::FileInfo info;
    int err = platform::openRegular(path, om, file_, info);
    if (err != 0)
        throw FtpServerException("Cannot open file \"" + path + "\": " + errorText(err));
    size_ = info.size;
    if (mode == Reading)
        return;
    key_ = {info.dev, info.ino};
    // A false second from insert means another stream already holds this device and inode. That
    // entry stays untouched because writers_ is still null.
    if (writers && !writers->insert(key_).second)
        throw FtpServerException("File \"" + path + "\" is being written by another session");
    writers_ = writers;
    // Truncate only once this session is known to be the file's one writer.
    if (mode == Create && size_ > 0 && ::ftruncate(file_.fd(), 0) != 0)
        throw FtpServerException("Cannot truncate file \"" + path + "\": " + errorText(errno));
}

TFtpFileStream::~TFtpFileStream() {
    // A destructor must not throw, so flush errors are swallowed here. A caller that needs to see
    // a write failure calls Flush before destruction.
    try {
        Flush();
    } catch (...) {
    }
    if (writers_)
        writers_->erase(key_);
}

size_t TFtpFileStream::Read(char* buf, size_t len) {
    // Refills only once the held bytes are used up, so a call can return fewer than len before the
    // end. For example, with 30 bytes left, Read(buf, 100) returns 30. A 0 comes only when pread
    // returned 0.
    if (bufPos_ == bufLen_) {
        if (!buf_)
            buf_ = std::make_unique<char[]>(kBufferSize);
        ssize_t n;
        do
            n = ::pread(file_.fd(), buf_.get(), kBufferSize, pos_);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw FtpServerException("Read error: " + errorText(errno));
        // pos_ moves past the whole block read in, not just past the bytes handed out.
        pos_ += n;
        bufPos_ = 0;
        bufLen_ = static_cast<size_t>(n);
    }
    size_t n = std::min(len, bufLen_ - bufPos_);
    std::memcpy(buf, buf_.get() + bufPos_, n);
    bufPos_ += n;
    return n;
}

size_t TFtpFileStream::TakeRegion(size_t len, int64_t& offset) {
    // Example: size_ is 1000 and pos_ is 1000, and the file has grown to 1500. fstat sets size_ to
    // 1500, so a len of 4096 yields offset 1000 and n 500, leaving pos_ at 1500.
    if (pos_ >= size_) {
        struct stat st;
        if (::fstat(file_.fd(), &st) != 0)
            throw FtpServerException("Read error: " + errorText(errno));
        size_ = st.st_size;
    }
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(len), size_ - pos_));
    // Still at or past the end after the re-check, so the region is empty whatever n came to.
    if (pos_ >= size_)
        return 0;
    offset = pos_;
    pos_ += static_cast<int64_t>(n);
    return n;
}

void TFtpFileStream::Write(const char* buf, size_t len) {
    writing_ = true;
    // Held bytes go out first so that the order is kept. For example, 60 KiB held plus an 8 KiB
    // block flushes the 60 KiB and then buffers the 8 KiB.
    if (bufLen_ + len > kBufferSize)
        Flush();
    // A block of kBufferSize or more bypasses the buffer entirely.
    if (len >= kBufferSize) {
        ssize_t n = file_.writeAll(buf, len);
        // writeAll reports failure as a negative errno.
        if (n < 0)
            throw FtpServerException("Write error: " + errorText(static_cast<int>(-n)));
        return;
    }
    if (!buf_)
        buf_ = std::make_unique<char[]>(kBufferSize);
    std::memcpy(buf_.get() + bufLen_, buf, len);
    bufLen_ += len;
}

void TFtpFileStream::Flush() {
    if (!writing_ || bufLen_ == 0)
        return;
    size_t len = bufLen_;
    bufLen_ = 0;  // a failed write is not retried
    ssize_t n = file_.writeAll(buf_.get(), len);
    if (n < 0)
        throw FtpServerException("Write error: " + errorText(static_cast<int>(-n)));
}

void TFtpFileStream::Seek(int64_t offset) {
    Flush();
    // Drops read-ahead too, so the next Read refills from offset.
    bufPos_ = bufLen_ = 0;
    int err = file_.seek(offset);
    if (err != 0)
        throw FtpServerException("Seek error: " + errorText(err));
    pos_ = offset;
}

size_t TFtpMemoryStream::Read(char* buf, size_t len) {
    // pos_ never exceeds data_.size(): Seek clamps it and Write only advances it over bytes it
    // stored.
    size_t n = std::min(len, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

void TFtpMemoryStream::Write(const char* buf, size_t len) {
    if (pos_ == data_.size())
        data_.append(buf, len);
    else
        data_.replace(pos_, len, buf, len);
    pos_ += len;
}

void TFtpMemoryStream::Seek(int64_t offset) {
    // Example: on 10 bytes, Seek(-5) gives 0 and Seek(1000) gives 10.
    pos_ = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(data_.size())));
}

}  // namespace engine
