// Download pacing on the real engine with the session policy and an injected clock: the cap
// holds the measured average, a cap of 0 stalls, lifting the cap lets the rest go, a slow
// reader never makes the server buffer more than one block, and a session without an online
// row is never left waiting.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/Pacing.h"
#include "support/SessionPolicyFixture.h"

namespace {

using namespace policytest;

constexpr int64_t kFileSize = 4 << 20;
constexpr int64_t kBlock = 2048;

class Pacing : public PolicyFixture {
protected:
    void SetUp() override {
        PolicyFixture::SetUp();
        dir.write("home/bob/big.bin", "");
        ASSERT_EQ(::truncate(dir.file("home/bob/big.bin").c_str(), kFileSize), 0);
        onLoop([this] {
            pacing =
                std::make_unique<app::Pacing>(loop, *server, online, clock, [this] { return cap; });
            pacing->install();
            return 0;
        });
    }
    void TearDown() override {
        onLoop([this] {
            pacing.reset();
            return 0;
        });
        PolicyFixture::TearDown();
    }

    void setCap(bool enabled, double kilobytesPerSecond) {
        onLoop([&] {
            cap = {enabled, kilobytesPerSecond};
            return 0;
        });
    }
    struct State {
        int64_t sent = 0;
        size_t buffered = 0;  // in the server's own send buffer
        std::string speed;
        double total = 0;
        bool timer = false;
    };
    State state() {
        return onLoop([this] {
            State st;
            engine::TFtpCtrlSocket* s = server->SessionCount() ? server->SessionAt(0) : nullptr;
            if (s) {
                st.sent = s->XferBytes;
                st.buffered = s->DataConn->BufferedBytes();
            }
            if (!online.empty())
                st.speed = online.at(0).speed;
            st.total = pacing->totalSpeed();
            st.timer = pacing->timerRunning();
            return st;
        });
    }
    // Reads what comes until the server stops sending; the session's XferBytes then.
    int64_t readUntilStalled(int data, std::string& bytes) {
        for (int i = 0; i < 200; ++i) {
            bytes += readAll(data, 150);
            const State st = state();
            if (st.sent == static_cast<int64_t>(bytes.size()) && readAll(data, 50).empty())
                return st.sent;
        }
        return -1;
    }
    // Started: the measurement's clock has been read.
    void waitForFirstBlock() {
        for (int i = 0; i < 500 && state().sent == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    app::SpeedCap cap;  // loop thread
    std::unique_ptr<app::Pacing> pacing;
};

TEST_F(Pacing, TheCapHoldsTheMeasuredAverage) {
    setCap(true, 0);
    Client c = loggedIn();
    const int data = openPassive(c);
    ASSERT_EQ(c.command("RETR big.bin"), "150 Opening data connection for big.bin.");
    waitForFirstBlock();
    // Within the first second the average reads 0; after it, any speed is above a cap of 0.
    clock.ms += 100'000;
    std::string bytes;
    const int64_t stalled = readUntilStalled(data, bytes);
    ASSERT_LT(stalled, kFileSize / 4);
    EXPECT_TRUE(readAll(data, 100).empty());
    State st = state();
    const double speed = static_cast<double>(stalled) / 100 / 1024;
    EXPECT_NEAR(std::stod(st.speed), speed, 0.001);
    EXPECT_NEAR(st.total, speed, 0.001);

    // Half a kilobyte per second: blocks go until the average passes 0.5 (to two decimals).
    const int64_t seconds = stalled / 512 + 100;
    clock.ms += (seconds - 100) * 1000;
    setCap(true, 0.5);
    const int64_t limit = static_cast<int64_t>(0.505 * 1024 * static_cast<double>(seconds));
    const int64_t capped = readUntilStalled(data, bytes);
    EXPECT_GE(capped, limit);
    EXPECT_LT(capped, limit + kBlock);

    // Without the cap the rest goes at once.
    setCap(false, 0.5);
    bytes += readAll(data);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), kFileSize);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    for (int i = 0; i < 500 && state().timer; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    st = state();
    EXPECT_EQ(st.speed, "0");
    EXPECT_EQ(st.total, 0);
    EXPECT_FALSE(st.timer);  // nothing to measure: the timer rests
}

TEST_F(Pacing, ASlowReaderNeverMakesTheServerBufferMoreThanABlock) {
    setCap(false, 0);
    Client c = loggedIn();
    const int data = openPassive(c, 4096);
    ASSERT_EQ(c.command("RETR big.bin"), "150 Opening data connection for big.bin.");
    int64_t sent = -1;
    for (int i = 0; i < 100; ++i) {  // until the kernel's buffers are full and sending stops
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const State st = state();
        EXPECT_LE(st.buffered, static_cast<size_t>(app::Pacing::kFreeBlockBytes));
        if (st.sent == sent)
            break;
        sent = st.sent;
    }
    EXPECT_LT(sent, kFileSize);
    ::close(data);
    EXPECT_EQ(c.readReply().substr(0, 16), "501 Cannot RETR.");
}

TEST_F(Pacing, ASessionThatLostItsRowIsNotLeftWaiting) {
    setCap(true, 0);
    Client c = loggedIn();
    const int data = openPassive(c);
    ASSERT_EQ(c.command("RETR big.bin"), "150 Opening data connection for big.bin.");
    waitForFirstBlock();
    onLoop([this] { return online.removeOnlineRow(online.at(0).session); });
    clock.ms += 100'000;  // a paced session would stall now
    EXPECT_EQ(static_cast<int64_t>(readAll(data).size()), kFileSize);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
}

}  // namespace
