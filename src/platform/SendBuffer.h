// Bytes, and then perhaps a region of a file, waiting for a socket's sending direction, written
// as the kernel takes them. The part already written is dropped whenever the buffer empties, and
// once it is most of the buffer, so a long run of sends neither moves every byte again nor keeps
// them all. A file region goes by sendfile, straight from the page cache. Owned by one
// AsyncSocket; loop thread only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

class SendBuffer {
public:
    // After everything already waiting, a file region included.
    void append(const void* data, size_t len);
    // `len` bytes of the open file `fd` from `offset`, after everything already waiting. The
    // descriptor must stay open until the region has gone.
    void appendFile(int fd, off_t offset, size_t len);
    // Writes what the kernel takes now, without blocking; false on a socket error (errno tells
    // which). What is not taken stays for the next call. A file that ends early sends what it had.
    bool flush(int fd);
    void clear();
    void release();  // clear, and give the storage back
    bool empty() const { return pos_ == data_.size() && fileLeft_ == 0; }
    size_t size() const { return data_.size() - pos_ + fileLeft_; }  // bytes not yet written

    // Writes what the kernel takes now without buffering; returns the bytes taken. An error is
    // left for the caller's next flush or readiness event to find.
    static size_t sendNow(int fd, const char* data, size_t len);

private:
    bool flushBytes(int fd);
    bool flushFile(int fd);
    void bufferFile();  // a waiting region becomes bytes, so what follows keeps its place
    void dropBytes(bool giveStorageBack);
    void dropFile();

    static constexpr size_t kCompactAfter = 64 * 1024;
    // An emptied buffer keeps at most this much storage: an idle connection holds no block
    // it once needed.
    static constexpr size_t kKeepCapacity = 4 * 1024;
    std::string data_;  // bytes [pos_, size) wait
    size_t pos_ = 0;
    int fileFd_ = -1;
    off_t fileOffset_ = 0;
    size_t fileLeft_ = 0;
};

}  // namespace platform
