/*
 * Paces downloads by hooking the server's OnRetrDataSent. Each block that leaves the send buffer
 * records its session once in active_ and starts a single shared timer if none is running; an
 * unpaced session gets its next chunk posted at once, while a paced one waits for a timer firing.
 * Each firing reads the cap, measures every recorded session, writes its speed into the online row
 * and releases the next chunk when the session is under the cap. It also drops sessions whose
 * download has ended and cancels the timer once none remain.
 */
#include "app/Pacing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace {

// Without a cap the timer still measures, under a limit nothing reaches.
constexpr double kNoCap = 100000000.0;

// Rounds to 1/scale steps: rounded(390.6254, 1000) gives round(390625.4) / 1000 = 390.625.
double rounded(double v, double scale) {
    return std::round(v * scale) / scale;
}

// Three decimals at most, no trailing zeros, never in exponent form ("0", "12.5", "390.625").
std::string speedText(double speed) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, rounded(speed, 1000.0), std::chars_format::fixed);
    // If to_chars fails, the column shows "0" rather than a partial buffer.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool downloading(const engine::TFtpCtrlSocket& c) {
    const engine::TFtpCmdType kind = c.XferKind();
    // Only RETR, LIST and NLST count, and only while their data connection is open; anything else
    // makes measure drop the session.
    const bool download =
        kind == engine::ftpcmdRETR || kind == engine::ftpcmdLIST || kind == engine::ftpcmdNLST;
    return download && c.DataConnOpen();
}

}  // namespace

Pacing::Pacing(platform::EventLoop& loop, engine::TFtpServer& server, policy::OnlineTable& online,
               const platform::Clock& clock, std::function<SpeedCap()> cap)
    : loop_(loop), server_(server), online_(online), clock_(clock), cap_(std::move(cap)) {}

Pacing::~Pacing() {
    loop_.cancelTimer(timer_);
}

void Pacing::install() {
    server_.OnRetrDataSent = [this](engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                                    platform::AsyncSocket& data,
                                    int error) { ftpRetrDataSent(s, c, data, error); };
    applyBlockSize();
}

void Pacing::applyBlockSize() {
    // An empty cap_ means uncapped. Because this runs for every block, a cap switched on or off
    // changes the size from the next block.
    server_.XferBlockSize = cap_ && cap_().enabled ? kPacedBlockBytes : kFreeBlockBytes;
}

bool Pacing::paced(const engine::TFtpCtrlSocket& client) const {
    // A session with no online row is sent freely even under a cap, so it never waits for the
    // timer.
    return cap_ && cap_().enabled && online_.findOnlineRow(client.SessionId);
}

void Pacing::ftpRetrDataSent(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                             platform::AsyncSocket& data, int error) {
    // On a send error the session is neither recorded nor given a next chunk.
    if (error != 0)
        return;
    applyBlockSize();
    const engine::SessionIdType id = client.SessionId;
    // Linear search keeps each session in active_ at most once.
    if (std::none_of(active_.begin(), active_.end(),
                     [id](const Active& a) { return a.session == id; })) {
        active_.push_back({id, 0});
        // timer_ 0 means no timer, so one timer serves every session; it is only started here,
        // when a new session is recorded.
        if (timer_ == 0)
            timer_ = loop_.addTimer(
                kIntervalMs, [this] { timeSpeedTimer(); }, true);
    }
    // Sessions the timer does not pace must never wait for it.
    if (!paced(client))
        server.PostSendNextChunk(client, data);
}

void Pacing::timeSpeedTimer() {
    // Without a cap function the default SpeedCap is disabled, so the limit is kNoCap.
    const SpeedCap cap = cap_ ? cap_() : SpeedCap{};
    const double limit = cap.enabled ? cap.kilobytesPerSecond : kNoCap;
    double total = 0;
    // Removal swaps the last entry into slot i without advancing i, so the moved entry is still
    // examined; the order of active_ is not kept.
    for (size_t i = 0; i < active_.size();) {
        Active& a = active_[i];
        engine::TFtpCtrlSocket* client = server_.FindSession(a.session);
        if (client && measure(*client, a, limit)) {
            total += a.speed;
            ++i;
            continue;
        }
        // The row's Speed is zeroed before removal so the column does not keep the last measured
        // value.
        setSpeed(a.session, a, 0);
        active_[i] = active_.back();
        active_.pop_back();
    }
    totalSpeed_ = total;
    // An empty list stops the timer; the next sent block restarts it.
    if (active_.empty()) {
        loop_.cancelTimer(timer_);
        timer_ = 0;
    }
}

bool Pacing::measure(engine::TFtpCtrlSocket& c, Active& a, double limit) {
    if (!downloading(c))
        return false;
    // A finished transfer stays recorded with speed 0 until downloading() turns false.
    if (c.XferDone()) {
        setSpeed(c.SessionId, a, 0);
        return true;
    }
    // Whole seconds, as the column has always shown: the first partial second reads as 0.
    const int64_t elapsed = clock_.monotonicMs() / 1000 - c.XferStartTick / 1000;
    const int64_t bytes =
        std::max<int64_t>(c.RestOffset != 0 ? c.XferBytes - c.RestOffset : c.XferBytes, 0);
    const double speed =
        elapsed > 0 ? static_cast<double>(bytes) / static_cast<double>(elapsed) / 1024.0 : 0.0;
    setSpeed(c.SessionId, a, rounded(speed, 1000.0));
    // A session whose row has gone is no longer paced: it must not wait for ever.
    const bool paced = limit < kNoCap && online_.findOnlineRow(c.SessionId);
    // A chunk is released only after the previous one has left (ChunkSent). When paced, the speed
    // rounded to two decimals must not exceed the limit: with a limit of 2, a speed of 2.004
    // rounds to 2.00 and is released, while 2.006 rounds to 2.01 and is held.
    if (c.ChunkSent() && (!paced || rounded(speed, 100.0) <= limit))
        server_.PostSendNextChunk(c, *c.DataConn);
    return true;
}

void Pacing::setSpeed(engine::SessionIdType session, Active& a, double speed) {
    a.speed = speed;
    policy::OnlineRow* row = online_.findOnlineRow(session);
    if (!row)
        return;
    std::string text = speedText(speed);
    // rowChanged fires only when the text differs, so an unchanged speed causes no redraw.
    if (row->speed == text)
        return;
    row->speed = std::move(text);
    online_.rowChanged(session);
}

}  // namespace app
