// An owner on a temporary data directory with a recording desktop, and a small blocking FTP
// client that drives the owner's event loop while it waits.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordingDesktop.h"
#include "app/Owner.h"
#include "platform/EventLoop.h"
#include "support/FtpClient.h"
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

// One control connection to 127.0.0.1:port; every wait turns the owner's loop, which runs on
// the test's thread. Replies come whole, CR LF kept.
class Client : public testsupport::FtpClient {
public:
    Client(platform::EventLoop& loop, int port) : FtpClient(port, turning(loop)) {}

    std::string reply() { return readRawReply(); }
    std::string command(const std::string& line) {
        EXPECT_TRUE(sendLine(line));
        return readRawReply();
    }

private:
    static Options turning(platform::EventLoop& loop) {
        Options o;
        o.wait = [&loop](int ms) { loop.runOnce(ms); };
        return o;
    }
};

}  // namespace apptest
