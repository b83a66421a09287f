#include "platform/SendBuffer.h"

#include <errno.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

// sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE, whose default action
// ends the process. A program that chose a handler of its own keeps it. Looked at on every file
// region (one cheap call), since the program may set the default back after our first look.
void keepSigpipeFromKilling() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void SendBuffer::append(const void* data, size_t len) {
    if (fileLeft_ > 0)
        bufferFile();
    data_.append(static_cast<const char*>(data), len);
}

void SendBuffer::appendFile(int fd, off_t offset, size_t len) {
    if (len == 0)
        return;
    keepSigpipeFromKilling();
    if (fileLeft_ > 0)
        bufferFile();
    fileFd_ = fd;
    fileOffset_ = offset;
    fileLeft_ = len;
}

bool SendBuffer::flush(int fd) {
    return flushBytes(fd) && flushFile(fd);
}

bool SendBuffer::flushBytes(int fd) {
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
        dropBytes(data_.capacity() > kKeepCapacity);
    } else if (pos_ > kCompactAfter && pos_ * 2 > data_.size()) {
        data_.erase(0, pos_);
        pos_ = 0;
    }
    return true;
}

bool SendBuffer::flushFile(int fd) {
    while (fileLeft_ > 0 && pos_ == data_.size()) {
        ssize_t n = ::sendfile(fd, fileFd_, &fileOffset_, fileLeft_);
        if (n > 0)
            fileLeft_ -= size_t(n);
        else if (n == 0)
            dropFile();  // the file ended early: what it had is what is sent
        else if (errno == EINTR)
            continue;
        else if (errno == EAGAIN)
            break;
        else
            return false;
    }
    if (fileLeft_ == 0)
        dropFile();
    return true;
}

// Rare: the engine sends a region only when nothing else is pending.
void SendBuffer::bufferFile() {
    char chunk[16 * 1024];
    while (fileLeft_ > 0) {
        ssize_t n = ::pread(fileFd_, chunk, std::min(fileLeft_, sizeof chunk), fileOffset_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the file ended early: what it had is what is sent
        data_.append(chunk, size_t(n));
        fileOffset_ += n;
        fileLeft_ -= size_t(n);
    }
    dropFile();
}

size_t SendBuffer::sendNow(int fd, const char* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::send(fd, data + done, len - done, MSG_NOSIGNAL);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

void SendBuffer::clear() {
    dropBytes(false);
    dropFile();
}

void SendBuffer::release() {
    dropBytes(true);
    dropFile();
}

void SendBuffer::dropBytes(bool giveStorageBack) {
    if (giveStorageBack)
        std::string().swap(data_);
    else
        data_.clear();
    pos_ = 0;
}

void SendBuffer::dropFile() {
    fileFd_ = -1;
    fileLeft_ = 0;
}

}  // namespace platform
