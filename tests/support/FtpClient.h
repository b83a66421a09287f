// Blocking FTP control-connection client on 127.0.0.1 for tests; every read has a time-out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

class FtpClient {
public:
    struct Options {
        int rcvBuf = 0;  // > 0: shrink the receive buffer before connecting (slow readers)
        const char* from = nullptr;  // local address to bind first, e.g. "127.0.0.2"
        // When the server's loop runs on the test's own thread, waits call this (for at most the
        // given milliseconds) instead of blocking, so the server gets to answer.
        std::function<void(int ms)> wait;
    };

    explicit FtpClient(int port) : FtpClient(port, Options{}) {}
    FtpClient(int port, const char* from) : FtpClient(port, withFrom(from)) {}
    FtpClient(int port, Options options);
    ~FtpClient();
    FtpClient(FtpClient&& o) noexcept;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // False when not everything could be sent (the server has gone; reads will tell).
    bool sendRaw(std::string_view bytes);
    bool sendLine(std::string_view line) { return sendRaw(std::string(line) + "\r\n"); }

    // One line without its CR LF; "<closed>" or "<timeout>" instead.
    std::string readLine(int timeoutMs = 5000);
    // One reply, multi-line replies whole (lines joined with "\n"); "<closed>"/"<timeout>".
    std::string readReply(int timeoutMs = 5000);
    std::string command(std::string_view line, int timeoutMs = 5000) {
        sendLine(line);
        return readReply(timeoutMs);
    }
    // The reply to PASS.
    std::string login(std::string_view user, std::string_view pass) {
        command("USER " + std::string(user));
        return command("PASS " + std::string(pass));
    }

    // Every line up to and including the first final reply line ("ddd text"), CR LF kept; on
    // close or time-out whatever had arrived.
    std::string readRawReply(int timeoutMs = 5000);

    // True when the server ends the connection within the time (unread data is dropped).
    bool expectClosed(int timeoutMs = 5000);
    // True when nothing arrives within waitMs.
    bool quiet(int waitMs);
    int fd() const { return fd_; }

private:
    static Options withFrom(const char* from) {
        Options o;
        o.from = from;
        return o;
    }
    bool fill(int timeoutMs);  // false on close or time-out (closed_ tells which)
    int fd_ = -1;
    bool closed_ = false;
    std::string buf_;
    std::function<void(int)> wait_;
};

}  // namespace testsupport
