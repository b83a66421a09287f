// Bytes waiting for a socket's sending direction, written as the kernel takes them. The part
// already written is dropped whenever the buffer empties, and once it is most of the buffer, so
// a long run of sends neither moves every byte again nor keeps them all. Owned by one
// AsyncSocket; loop thread only.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class SendBuffer {
public:
    void append(const void* data, size_t len);
    // Writes what the kernel takes now, without blocking; false on a socket error (errno tells
    // which). What is not taken stays for the next call.
    bool flush(int fd);
    void clear();
    void release();  // clear, and give the storage back
    bool empty() const { return pos_ == data_.size(); }
    size_t size() const { return data_.size() - pos_; }  // bytes not yet written

private:
    static constexpr size_t kCompactAfter = 64 * 1024;
    // An emptied buffer keeps at most this much storage: an idle connection holds no block
    // it once needed.
    static constexpr size_t kKeepCapacity = 4 * 1024;
    std::string data_;  // bytes [pos_, size) wait
    size_t pos_ = 0;
};

}  // namespace platform
