// Download pacing and the speed cap: after the first block, each block of a logged-in
// session's download or listing is released here. Uncapped, a block goes as soon as the
// previous one has left the send buffer (never sooner, so a slow reader cannot grow it).
// Capped, the 5 ms timer releases at most one block per session per firing while the
// download's measured average speed is not above the cap. The timer also keeps the online
// table's Speed column and the total speed; it runs only while a download is under way.
// Holds references to the loop, server, online table and clock, which must outlive it.
// Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/FtpSrv.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "policy/OnlineTable.h"

namespace app {

struct SpeedCap {
    bool enabled = false;
    double kilobytesPerSecond = 0;  // a fraction is a fraction: 1.5 is 1.5 KB/s
};

class Pacing {
public:
    static constexpr int64_t kIntervalMs = 5;
    // Transfer blocks: small while the cap paces them one per firing, large when nothing waits
    // for the timer (one loop turn per block is what bounds an uncapped transfer).
    static constexpr int kPacedBlockBytes = 2048;
    static constexpr int kFreeBlockBytes = 256 * 1024;

    Pacing(platform::EventLoop& loop, engine::TFtpServer& server, policy::OnlineTable& online,
           const platform::Clock& clock, std::function<SpeedCap()> cap);
    ~Pacing();
    Pacing(const Pacing&) = delete;
    Pacing& operator=(const Pacing&) = delete;

    // Sets the server's OnRetrDataSent and its transfer block size.
    void install();

    // OnRetrDataSent: a block has left the send buffer.
    void ftpRetrDataSent(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         platform::AsyncSocket& data, int error);
    // One firing of the timer.
    void timeSpeedTimer();

    // The sum of the Speed column, in KB/s.
    double totalSpeed() const { return totalSpeed_; }
    bool timerRunning() const { return timer_ != 0; }

private:
    struct Active {
        engine::SessionIdType session;
        double speed;  // the row's Speed column, as a number
    };
    bool paced(const engine::TFtpCtrlSocket& client) const;
    // The block size for the cap in force; checked per block, so a change applies at once.
    void applyBlockSize();
    // False once the session's download has ended.
    bool measure(engine::TFtpCtrlSocket& client, Active& active, double cap);
    void setSpeed(engine::SessionIdType session, Active& active, double speed);

    platform::EventLoop& loop_;
    engine::TFtpServer& server_;
    policy::OnlineTable& online_;
    const platform::Clock& clock_;
    std::function<SpeedCap()> cap_;
    std::vector<Active> active_;  // sessions with a download under way
    double totalSpeed_ = 0;
    platform::EventLoop::TimerId timer_ = 0;
};

}  // namespace app
