#include "engine/FtpSrvC.h"

namespace engine {

TFtpCtrlSocket::TFtpCtrlSocket(platform::EventLoop& loop)
    : platform::AsyncSocket(loop),
      DataConn(std::make_unique<platform::AsyncSocket>(loop)),
      LineBuf(limits::RcvSize) {}

TFtpCtrlSocket::~TFtpCtrlSocket() {
    if (watch_.timer)
        Loop().cancelTimer(watch_.timer);
}

void TFtpCtrlSocket::SetRcvSize(int size) {
    if (LineLen != 0)
        throw EFtpCtrlSocketException("Data in buffer, can't change size");
    if (size < 2)
        throw EFtpCtrlSocketException("Invalid receive size");
    rcvSize_ = size;
    LineBuf.assign(static_cast<size_t>(size), 0);
    LineBuf.shrink_to_fit();
}

void TFtpCtrlSocket::SetCurrentDir(const std::string& value) {
    CurrentDir = engine::SetCurrentDir(CurrentDir, value, AllowUnc);
}

char* TFtpCtrlSocket::XferBuffer(size_t size) {
    if (!xferBuf_ || xferBufSize_ < size) {
        xferBuf_ = std::make_unique<char[]>(size);
        xferBufSize_ = size;
    }
    return xferBuf_.get();
}

}  // namespace engine
