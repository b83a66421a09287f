/*
 * Exercises anti-hammer counting. Each connect from an address adds to that address's row. Once a
 * row holds the limit (5 connects within 30 seconds here), the next connect or a banOverflow sweep
 * bans the address through the shared BanTable as "Anti-hammer" and drops the row. FakeClock
 * drives both the monotonic count used for expiry and the wall time shown as firstSeen, so tests
 * can step exactly to the window's edge or across midnight. Removal on login and switching the
 * table off are covered as well.
 */
#include "policy/HammerTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TempDir.h"

using policy::HammerTable;
using Result = policy::HammerTable::ConnectResult;

namespace {

constexpr std::time_t kTenAm = 1710496800;           // 2024-03-15 10:00:00 (TZ=UTC in tests)
constexpr std::time_t kBeforeMidnight = 1710547190;  // 2024-03-15 23:59:50

// The monotonic count starts far from zero; the wall clock moves with it from `wallAtStart`.
class FakeClock final : public platform::Clock {
public:
    static constexpr int64_t kStartMs = 5'000'000;
    int64_t monotonicMs() const override { return ms; }
    // Wall time moves by whole elapsed seconds, truncated: 29'999 ms after the start reads as 29
    // seconds later.
    std::time_t wallTime() const override { return wallAtStart + (ms - kStartMs) / 1000; }
    int64_t ms = kStartMs;
    std::time_t wallAtStart = kTenAm;
};

class HammerTableTest : public ::testing::Test {
protected:
    // bans is declared before hammer, so it exists when hammer is built on it.
    HammerTableTest() : bans(dir.file("bans.dat")), hammer(bans, clock) {
        bans.CloseSessions = [this](const std::string& t) { closed.push_back(t); };
        hammer.setEnabled(true);
        // From the tests below: 5 is the connect count that triggers a ban and 30 the window in
        // seconds.
        hammer.setLimits(5, 30);
    }

    // Every connect below the limit must report Counted.
    void connect(const std::string& address, int times) {
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(hammer.countConnect(address), Result::Counted);
    }

    testsupport::TempDir dir;
    FakeClock clock;
    policy::BanTable bans;
    HammerTable hammer;
    std::vector<std::string> closed;
};

TEST_F(HammerTableTest, LimitReachedBansAtTheNextLoginAttempt) {
    connect("10.0.0.1", 5);
    connect("10.0.0.2", 4);
    ASSERT_EQ(hammer.size(), 2u);
    EXPECT_EQ(hammer.rows()[0].count, 5);
    // The wall time of the row's first connect, shown as HH:MM:SS.
    EXPECT_EQ(hammer.rows()[0].firstSeen, "10:00:00");

    hammer.banOverflow();
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans.at(0).text, "10.0.0.1");
    EXPECT_EQ(bans.at(0).bannedBy, "Anti-hammer");
    EXPECT_EQ(closed, (std::vector<std::string>{"10.0.0.1"}));
    ASSERT_EQ(hammer.size(), 1u);
    EXPECT_EQ(hammer.rows()[0].address, "10.0.0.2");  // four connections: no ban
}

TEST_F(HammerTableTest, ConnectingAgainAtTheLimitBansAtOnce) {
    connect("10.0.0.1", 5);
    // The sixth connect bans immediately, closes the address's sessions and drops its row.
    EXPECT_EQ(hammer.countConnect("10.0.0.1"), Result::Banned);
    EXPECT_TRUE(bans.isAddressBanned("10.0.0.1"));
    EXPECT_EQ(closed, (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(hammer.size(), 0u);
}

TEST_F(HammerTableTest, RowsExpireAfterTheWindowOnTheMonotonicClock) {
    connect("10.0.0.1", 4);
    // One millisecond short of 30 s since the first connect: the row stays.
    clock.ms += 29'999;
    hammer.expire();
    EXPECT_EQ(hammer.size(), 1u);
    // Exactly 30'000 ms: the row is gone.
    clock.ms += 1;
    hammer.expire();
    EXPECT_EQ(hammer.size(), 0u);
    // Counting starts afresh: four more do not reach the limit.
    connect("10.0.0.1", 4);
    hammer.banOverflow();
    EXPECT_EQ(bans.size(), 0u);
}

TEST_F(HammerTableTest, RowFirstSeenJustBeforeMidnightStillExpiresOnTime) {
    clock.wallAtStart = kBeforeMidnight;
    connect("10.0.0.1", 1);
    EXPECT_EQ(hammer.rows()[0].firstSeen, "23:59:50");
    // A comparison of wall-clock text would put 00:00:20 before 23:59:50; the row expires anyway,
    // because the window is measured on the monotonic count.
    clock.ms += 30'000;  // 00:00:20 on the wall
    hammer.expire();
    EXPECT_EQ(hammer.size(), 0u);
}

TEST_F(HammerTableTest, LoginDeletesTheLastRowOfItsAddress) {
    connect("10.0.0.1", 3);
    connect("10.0.0.2", 1);
    // Removes the row whatever its count.
    hammer.deleteAddress("10.0.0.1");
    ASSERT_EQ(hammer.size(), 1u);
    EXPECT_EQ(hammer.rows()[0].address, "10.0.0.2");
    hammer.deleteAddress("10.0.0.9");  // no row: nothing
    EXPECT_EQ(hammer.size(), 1u);
}

TEST_F(HammerTableTest, SwitchedOffCountsNothingAndEmpties) {
    connect("10.0.0.1", 2);
    // Switching off also empties the table, and later connects are not counted.
    hammer.setEnabled(false);
    EXPECT_EQ(hammer.size(), 0u);
    EXPECT_EQ(hammer.countConnect("10.0.0.1"), Result::Off);
    EXPECT_EQ(hammer.size(), 0u);
}

}  // namespace
