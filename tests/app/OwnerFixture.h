// An owner on a temporary data directory with a recording desktop, and a small blocking FTP
// client that drives the owner's event loop while it waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordingDesktop.h"
#include "app/Owner.h"
#include "platform/EventLoop.h"
#include "support/TempDir.h"

namespace apptest {

class OwnerTest : public ::testing::Test {
protected:
    app::Owner& makeOwner(config::CommandLine commandLine = {}) {
        owner.reset();
        owner = std::make_unique<app::Owner>(
            loop, desktop, app::OwnerOptions{dir.path(), dir.file("store.ini"), commandLine});
        return *owner;
    }
    app::Owner& startOwner(config::CommandLine commandLine = {}) {
        makeOwner(std::move(commandLine));
        EXPECT_EQ(owner->start(), config::StartupResult::Outcome::Started);
        return *owner;
    }
    // Starts the server on an ephemeral loopback port.
    void goOnline() {
        owner->lifecycle().setBindText("127.0.0.1");
        owner->lifecycle().setPort("0");
        ASSERT_TRUE(owner->lifecycle().StartServer());
    }

    testsupport::TempDir dir;
    platform::EventLoop loop;
    RecordingDesktop desktop;
    std::unique_ptr<app::Owner> owner;  // last: goes before the loop and the desktop
};

// One control connection to 127.0.0.1:port; every wait turns the owner's loop.
class Client {
public:
    Client(platform::EventLoop& loop, int port) : loop_(loop) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Every line up to and including the final reply line ("ddd text"), CR LF kept.
    std::string reply() {
        for (int turns = 0; turns < 500; ++turns) {
            if (auto end = finalLineEnd(); end != std::string::npos) {
                std::string r = buffer_.substr(0, end);
                buffer_.erase(0, end);
                return r;
            }
            loop_.runOnce(10);
            char tmp[4096];
            const ssize_t n = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
            if (n > 0)
                buffer_.append(tmp, static_cast<size_t>(n));
            else if (n == 0)
                break;
        }
        std::string rest;
        rest.swap(buffer_);
        return rest;
    }
    std::string command(const std::string& line) {
        const std::string out = line + "\r\n";
        EXPECT_EQ(::send(fd_, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
        return reply();
    }

private:
    size_t finalLineEnd() const {
        size_t start = 0;
        for (size_t nl; (nl = buffer_.find("\r\n", start)) != std::string::npos; start = nl + 2)
            if (nl - start >= 4 && buffer_[start + 3] == ' ')
                return nl + 2;
        return std::string::npos;
    }

    platform::EventLoop& loop_;
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

}  // namespace apptest
