#include "platform/SendBuffer.h"

#include <errno.h>
#include <sys/socket.h>

namespace platform {

void SendBuffer::append(const void* data, size_t len) {
    data_.append(static_cast<const char*>(data), len);
}

bool SendBuffer::flush(int fd) {
    while (pos_ < data_.size()) {
        ssize_t n = ::send(fd, data_.data() + pos_, data_.size() - pos_, MSG_NOSIGNAL);
        if (n > 0)
            pos_ += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            break;
        else
            return false;
    }
    if (pos_ == data_.size()) {
        if (data_.capacity() > kKeepCapacity)
            release();
        else
            clear();
    } else if (pos_ > kCompactAfter && pos_ * 2 > data_.size()) {
        data_.erase(0, pos_);
        pos_ = 0;
    }
    return true;
}

void SendBuffer::clear() {
    data_.clear();
    pos_ = 0;
}

void SendBuffer::release() {
    std::string().swap(data_);
    pos_ = 0;
}

}  // namespace platform
