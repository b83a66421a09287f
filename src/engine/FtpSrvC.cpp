#include "engine/FtpSrvC.h"

namespace engine {

TFtpCtrlSocket::TFtpCtrlSocket(platform::EventLoop& loop)
    : platform::AsyncSocket(loop),
      DataConn(std::make_unique<platform::AsyncSocket>(loop)),
      LineBuf(limits::RcvSize) {}

TFtpCtrlSocket::~TFtpCtrlSocket() = default;

void TFtpCtrlSocket::SetRcvSize(int size) {
    if (LineLen != 0)
        throw EFtpCtrlSocketException("Data in buffer, can't change size");
    if (size < 2)
        throw EFtpCtrlSocketException("Invalid receive size");
    rcvSize_ = size;
    LineBuf.assign(static_cast<size_t>(size), 0);
    LineBuf.shrink_to_fit();
    xferBuf_.reset();
}

void TFtpCtrlSocket::SetCurrentDir(const std::string& value) {
    CurrentDir = engine::SetCurrentDir(CurrentDir, value, AllowUnc);
}

char* TFtpCtrlSocket::XferBuffer() {
    if (!xferBuf_)
        xferBuf_ = std::make_unique<char[]>(static_cast<size_t>(rcvSize_));
    return xferBuf_.get();
}

}  // namespace engine
