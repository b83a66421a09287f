// Transfer tests' shared parts: raw data sockets on loopback and an engine fixture whose owner
// releases each download block as soon as the previous one has left.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/DataSocket.h"
#include "support/EngineFixture.h"

namespace enginetest {

using testsupport::connectFrom;
using testsupport::pasvPort;
using testsupport::quietFor;
using testsupport::readAll;
using testsupport::readN;

class TransferFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The window's role: release the next block as soon as the last one has left.
        onLoop([this] {
            auto record = server_->OnRetrDataSent;
            server_->OnRetrDataSent = [this, record](engine::TFtpServer& s,
                                                     engine::TFtpCtrlSocket& c,
                                                     platform::AsyncSocket& d, int e) {
                record(s, c, d, e);
                if (autoRelease_)
                    s.PostSendNextChunk(c, d);
            };
            return 0;
        });
    }

    // PASV and connect: the data connection's fd.
    int passiveData(FtpClient& c, const char* from = "127.0.0.1", int rcvBuf = 0) {
        const int fd = testsupport::openPassive(c, rcvBuf, from);
        EXPECT_GE(fd, 0);
        return fd;
    }

    // Until the server has taken the passive connection of session 1.
    void waitAccepted() {
        for (int i = 0; i < 500; ++i) {
            if (onLoop([this] { return session(1)->PassiveAccepted(); }))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "passive connection not accepted";
    }

    // The hook entries of session 1 from the first one containing `from` on.
    std::vector<std::string> hooksFrom(const std::string& from) {
        auto all = hooks_.entries();
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const std::string& e) { return e.find(from) != e.npos; });
        return std::vector<std::string>(it, all.end());
    }

    std::atomic<bool> autoRelease_{true};
};

}  // namespace enginetest
