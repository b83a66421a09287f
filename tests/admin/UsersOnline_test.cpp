/*
 * Drives the online-users page operations through AdminFixture's event loop. Each read or action
 * on ops_ runs inside onLoop, sessions are created by logins and ended by leave, and the fixed
 * clock kNow makes time texts predictable. The tests check that the details panel, messages, kicks
 * and bans follow the session selected by id rather than by row position. They also check that an
 * action on a session that has gone reaches no other session, and that bans append rows to bans_,
 * with the same rows read back from bans.dat, and close only the selected session.
 */
#include "admin/UsersOnline.h"

#include <gtest/gtest.h>

#include "AdminFixture.h"
#include "platform/TimeText.h"

using admin::BanWhat;
using admin::SessionDetails;
using admin::SpyAction;
using policy::BanRow;
using Clients = std::vector<enginetest::FtpClient>;

namespace policy {
// Lets gtest print a BanRow when an EXPECT_EQ on rows fails; it sits in BanRow's own namespace so
// argument-dependent lookup finds it.
void PrintTo(const BanRow& r, std::ostream* os) {
    *os << "{" << r.text << ", " << r.bannedBy << ", " << r.bannedOn << ", " << r.unbanOn << "}";
}
}  // namespace policy

namespace admintest {
namespace {

// Each helper wraps its access in onLoop, so the test body never reads ops_, sessions or stats_
// outside the loop.
class UsersOnlineTest : public AdminFixture {
protected:
    SessionDetails details() {
        return onLoop([this] { return ops_->details(); });
    }
    // onLoop hands back what its lambda returns, so run returns a dummy 0 to discard the result of
    // actions that return nothing.
    template <class F>
    void run(F f) {
        onLoop([&] {
            f(*ops_);
            return 0;
        });
    }
    // Builds the expected "connected since" text with the same platform::dateTimeText formatting,
    // after turning the clock's time_point into a time_t.
    std::string connectTimeOf(engine::SessionIdType id) {
        return onLoop([&] {
            return platform::dateTimeText(
                engine::TFtpCtrlSocket::Clock::to_time_t(session(id)->ConnectTime));
        });
    }
    // A result of 0 is how the tests below read "no kick has been recorded".
    std::time_t lastKickTime() {
        return onLoop([this] { return stats_.time(config::StatTree::LastKick); });
    }
};

TEST_F(UsersOnlineTest, DetailsFollowTheSelectedSessionById) {
    // With nothing selected the panel shows "NA".
    EXPECT_EQ(details().user, "NA");
    EXPECT_EQ(details().overallUp, "NA");

    Clients c = logins(3);
    onLoop([this] {
        // Values scale with the id so each session is distinct: for id 3 the session counters are
        // 30 up and 60 down, and the totals are 90 down and 120 up, as checked below.
        for (engine::SessionIdType id = 1; id <= 3; ++id) {
            auto* s = session(id);
            s->SessionUpKB = 10 * id;
            s->SessionDownKB = 20 * id;
            s->TotalDownKB = 30 * id;
            s->TotalUpKB = 40 * id;
            s->XferName = "file" + std::to_string(id) + ".bin";
            // Makes the last command time equal kNow, so lastCommandAt must read kNowText.
            s->LastActivityTime = engine::TFtpCtrlSocket::Clock::from_time_t(kNow);
        }
        return 0;
    });
    // Ending sessions 1 and 2 puts session 3 at position 0, so a lookup by position instead of by
    // id would show the wrong session.
    leave(c[0], 1);
    leave(c[1], 2);

    // Session 3 is now first in both the engine's list and the online table.
    EXPECT_TRUE(onLoop([this] { return ops_->select(3); }));
    const std::string since = connectTimeOf(3);
    SessionDetails d = details();
    EXPECT_EQ(d.user, "alice");
    EXPECT_EQ(d.ip, "127.0.0.1");
    EXPECT_EQ(d.lastCommandAt, kNowText);
    EXPECT_EQ(d.connectedSince, since);
    EXPECT_EQ(d.file, "file3.bin");
    EXPECT_EQ(d.sessionUp, "30");
    EXPECT_EQ(d.sessionDown, "60");
    EXPECT_EQ(d.overallDown, "90");
    EXPECT_EQ(d.overallUp, "120");
    EXPECT_EQ(d.userHeading, "User: [3] alice");
    EXPECT_EQ(d.connectedHeading, "Connected since: " + since);

    // The status tick refreshes; once the session has gone the values stay.
    onLoop([this] {
        session(3)->SessionDownKB = 61;
        return 0;
    });
    // refreshDetails rereads the live session: 61 replaces 60. After the session leaves, a refresh
    // keeps the last values instead of blanking them.
    run([](auto& ops) { ops.refreshDetails(); });
    EXPECT_EQ(details().sessionDown, "61");
    leave(c[2], 3);
    run([](auto& ops) { ops.refreshDetails(); });
    EXPECT_EQ(details().sessionDown, "61");
    EXPECT_EQ(details().user, "alice");

    // Losing the selection empties the fields.
    run([](auto& ops) { ops.clearSelection(); });
    d = details();
    EXPECT_EQ(d.user, "");
    EXPECT_EQ(d.sessionDown, "");
    EXPECT_EQ(d.progress, 0);
    EXPECT_FALSE(onLoop([this] { return ops_->selected().has_value(); }));
    EXPECT_FALSE(onLoop([this] { return ops_->select(3); }));  // its row has gone
}

// Progress is bytes * 100 / file size, truncated and capped. For example 50 of 200 gives 25, 199
// of 200 gives 99 rather than 100, and 300 of 200 gives 100. A 3-byte file at 1 byte gives 33,
// while a 0-byte file, a missing file or an empty path gives 0.
TEST_F(UsersOnlineTest, ProgressIsTheTruncatedShareOfTheFile) {
    home_.write("f200", std::string(200, 'x'));
    home_.write("f3", "abc");
    home_.write("empty", "");
    struct Case {
        std::string file;
        int64_t bytes;
        int progress;
    } cases[] = {
        {"f200", 50, 25}, {"f200", 199, 99}, {"f200", 0, 0},    {"f200", 300, 100},
        {"f3", 1, 33},    {"empty", 10, 0},  {"missing", 5, 0}, {"", 5, 0},
    };
    Clients c = logins(1);
    onLoop([this] { return ops_->select(1); });
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file + " " + std::to_string(k.bytes));
        onLoop([&] {
            // An empty file name stays an empty path instead of becoming homeDrive_ alone.
            session(1)->XferPath = k.file.empty() ? "" : homeDrive_ + k.file;
            session(1)->XferBytes = k.bytes;
            ops_->refreshDetails();
            return 0;
        });
        EXPECT_EQ(details().progress, k.progress);
    }
}

// A CR LF inside the text becomes two spaces, so the message arrives as a single 214 line. With
// timeStamp the line gets a "[kNowText] " prefix.
TEST_F(UsersOnlineTest, MessagesArriveAsOne214LineAndAKickFollowsTheMessage) {
    struct Case {
        std::string text;
        bool timeStamp;
        bool kick;
        std::string line;
    } cases[] = {
        {"hello there", false, false, "214 hello there"},
        {"hello there", true, false, std::string("214 [") + kNowText + "] hello there"},
        {"two\r\nlines", false, false, "214 two  lines"},
        {"bye", true, true, std::string("214 [") + kNowText + "] bye"},
    };
    engine::SessionIdType id = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        // Each case logs in a new client, so session ids run 1, 2, 3, 4 in step with ++id.
        enginetest::FtpClient client = loggedIn();
        ++id;
        onLoop([&] {
            ops_->select(id);
            ops_->sendMessage(k.text, k.timeStamp, k.kick);
            return 0;
        });
        EXPECT_EQ(client.readLine(), k.line);
        // With kick, the client still reads the message first, then the connection closes and
        // LastKick is set to kNow. Without it, the client keeps answering and LastKick stays 0.
        if (k.kick) {
            EXPECT_TRUE(client.expectClosed());
            EXPECT_EQ(lastKickTime(), kNow);
        } else {
            EXPECT_TRUE(answers(client));
            EXPECT_EQ(lastKickTime(), 0);
        }
    }
}

TEST_F(UsersOnlineTest, KickClosesOnlyTheSelectedSessionAndRecordsTheKick) {
    Clients c = logins(3);
    // Without a selection every action does nothing.
    run([](auto& ops) {
        ops.kickSelected();
        ops.banSelected(BanWhat::UserAndIp);
        ops.sendMessage("x", false, true);
    });
    EXPECT_TRUE(banRows().empty());

    // The kick removes session 2 within this same loop turn, so kick(2, "alice") finds no session
    // and returns false.
    run([](auto& ops) {
        ops.select(2);
        ops.kickSelected();
        // Closed in this same turn: already gone, so a second kick finds nothing.
        EXPECT_FALSE(ops.kick(2, "alice"));
    });
    EXPECT_TRUE(c[1].expectClosed());
    EXPECT_TRUE(answers(c[0]));
    EXPECT_TRUE(answers(c[2]));
    EXPECT_EQ(lastKickTime(), kNow);
    // The test expects entries 5 and 6 of the stat nodes to hold the kicked account's name and
    // address.
    const auto nodes = onLoop([this] { return stats_.nodes(); });
    EXPECT_EQ(nodes[5], "alice");
    EXPECT_EQ(nodes[6], "127.0.0.1");
}

TEST_F(UsersOnlineTest, ActionsOnAnEndedSessionReachNoOtherSession) {
    Clients c = logins(2);
    // The selection still names id 2 after the session leaves, so the actions below target an id
    // that no longer exists.
    onLoop([this] { return ops_->select(2); });
    leave(c[1], 2);

    run([](auto& ops) {
        ops.sendMessage("late", false, true);
        ops.kickSelected();
    });
    EXPECT_EQ(lastKickTime(), 0);  // no kick happened, so none is recorded
    EXPECT_TRUE(c[0].quiet(50));
    EXPECT_TRUE(answers(c[0]));

    // The ban is still written.
    run([](auto& ops) { ops.banSelected(BanWhat::Ip); });
    EXPECT_EQ(banRows(), (std::vector<BanRow>{{"127.0.0.1", "Local user", kNowText, "Never"}}));
    EXPECT_TRUE(answers(c[0]));
}

// Each case logs in two more sessions under the same account and address, continuing the ids. The
// targets are 2, then 4, then 6, and only the target may close.
TEST_F(UsersOnlineTest, BanAppendsLocalRowsAndClosesTheSelectedSessionOnce) {
    struct Case {
        BanWhat what;
        std::vector<std::string> texts;
    } cases[] = {
        {BanWhat::User, {"alice"}},
        {BanWhat::Ip, {"127.0.0.1"}},
        {BanWhat::UserAndIp, {"alice", "127.0.0.1"}},
    };
    engine::SessionIdType next = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.texts.back() + " " + std::to_string(k.texts.size()));
        // Empties the ban table between cases by always removing row 0 until no rows remain.
        onLoop([this] {
            while (bans_.size() > 0)
                bans_.unban(0);
            return 0;
        });
        Clients c = logins(2);  // same account, same address
        const engine::SessionIdType target = next + 2;
        next += 2;
        run([target, &k](auto& ops) {
            ops.select(target);
            ops.banSelected(k.what);
        });

        std::vector<BanRow> expected;
        for (const auto& t : k.texts)
            expected.push_back({t, "Local user", kNowText, "Never"});
        EXPECT_EQ(banRows(), expected);
        // A fresh table loaded from bans.dat must match, which shows the rows were saved to disk
        // and not only held in memory.
        policy::BanTable reloaded(data_.file("bans.dat"));
        reloaded.load();
        EXPECT_EQ(reloaded.rows(), expected);

        EXPECT_TRUE(c[1].expectClosed());
        EXPECT_TRUE(answers(c[0]));  // bans from this page close the selected session only
        // The disconnect hook must fire for the target exactly once, even when two rows are added.
        EXPECT_TRUE(hooks_.waitFor("[" + std::to_string(target) + "] disconnect"));
        EXPECT_EQ(disconnects(target), 1u);
    }
    // A page ban leaves lastBans_ empty and records no kick time.
    EXPECT_TRUE(lastBans_.empty());
    EXPECT_EQ(lastKickTime(), 0);
}

// The existing "ALICE" row matches "alice" regardless of case, so only the address row is
// appended. The session is closed all the same.
TEST_F(UsersOnlineTest, BanAddsNoSecondRowForATextAlreadyBanned) {
    onLoop([this] { return bans_.banPermanently("ALICE", "ircadmin"); });
    lastBans_.clear();
    Clients c = logins(1);
    run([](auto& ops) {
        ops.select(1);
        ops.banSelected(BanWhat::UserAndIp);
    });
    const auto rows = banRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "ALICE");
    EXPECT_EQ(rows[0].bannedBy, "ircadmin");
    EXPECT_EQ(rows[1], (BanRow{"127.0.0.1", "Local user", kNowText, "Never"}));
    EXPECT_TRUE(c[0].expectClosed());
}

// Spy windows remember a session id. Kicks and bans go to that id, and nothing happens once the
// session has gone or the window is closed. SpyAction::Ban adds only the user-name row.
TEST_F(UsersOnlineTest, SpyPerformActsOnTheWatchedSessionById) {
    admin::SpyWindows spies;
    Clients c = logins(4);
    const size_t onThree = spies.open(3, "alice");
    const size_t onFour = spies.open(4, "alice");
    leave(c[0], 1);
    leave(c[1], 2);

    run([&](auto& ops) { ops.perform(spies.at(onThree), SpyAction::Kick); });
    EXPECT_TRUE(c[2].expectClosed());
    EXPECT_TRUE(answers(c[3]));

    // Session 3 no longer exists: nothing else is closed.
    run([&](auto& ops) { ops.perform(spies.at(onThree), SpyAction::Kick); });
    EXPECT_TRUE(answers(c[3]));

    // A closed window performs nothing.
    spies.close(onFour);
    run([&](auto& ops) { ops.perform(spies.at(onFour), SpyAction::Ban); });
    EXPECT_TRUE(banRows().empty());
    EXPECT_TRUE(answers(c[3]));

    spies.open(4, "alice");
    run([&](auto& ops) { ops.perform(spies.at(*spies.windowOf(4)), SpyAction::Ban); });
    EXPECT_EQ(banRows(), (std::vector<BanRow>{{"alice", "Local user", kNowText, "Never"}}));
    EXPECT_TRUE(c[3].expectClosed());
}

}  // namespace
}  // namespace admintest
