/*
 * Builds a session with its own data socket on the same loop, cancels the data watch timer when it
 * goes, and guards changes to the receive size and the current directory.
 */
#include "engine/FtpSrvC.h"

namespace engine {

TFtpCtrlSocket::TFtpCtrlSocket(platform::EventLoop& loop)
    : platform::AsyncSocket(loop), DataConn(std::make_unique<platform::AsyncSocket>(loop)) {}

TFtpCtrlSocket::~TFtpCtrlSocket() {
    if (watch_.timer)
        Loop().cancelTimer(watch_.timer);
}

void TFtpCtrlSocket::SetRcvSize(int size) {
    // Clearing the buffer below would drop the held bytes.
    if (LineLen != 0)
        throw EFtpCtrlSocketException("Data in buffer, can't change size");
    if (size < 2)
        throw EFtpCtrlSocketException("Invalid receive size");
    rcvSize_ = size;
    LineBuf.clear();
    LineBuf.shrink_to_fit();
}

void TFtpCtrlSocket::SetCurrentDir(const std::string& value) {
    CurrentDir = engine::SetCurrentDir(CurrentDir, value, AllowUnc);
}

}  // namespace engine
