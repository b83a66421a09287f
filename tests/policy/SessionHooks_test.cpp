// The order in which the policy's parts see a session, through the real engine: the raw
// protocol log of whole sessions, line by line.
#include "SessionPolicyFixture.h"

namespace policytest {
namespace {

using Strings = std::vector<std::string>;

TEST_F(PolicyFixture, RawLogFollowsEachSessionInOrder) {
    {
        Client c = loggedIn();
        EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
        c.command("QUIT");
        EXPECT_TRUE(c.expectClosed());
    }
    ASSERT_TRUE(waitForSessions(0));
    {
        // A line waiting for the next reply is in that reply when it is logged.
        Client c = connect();
        c.readReply();
        c.command("USER ghost");
        c.command("PASS pw");
        EXPECT_TRUE(c.expectClosed());
    }
    ASSERT_TRUE(waitForSessions(0));
    const Strings expected = {
        "[1] USER bob ",
        "[1] 331 Password required for bob.",
        "[1] PASS *** ",
        "[1] User 127.0.0.1 is logged in as bob",
        "[1] 230 User bob logged in.",
        "[1] NOOP  ",
        "[1] 200 Ok. Parameter was ''.",
        "[1] QUIT  ",
        "[1] 221 Goodbye.",
        "User bob (127.0.0.1) has disconnected",
        "[2] USER ghost ",
        "[2] 331 Password required for ghost.",
        "[2] PASS *** ",
        "[2] 530-Can't login: Home directory doesn't exist\\r\\n530 Login incorrect.",
    };
    EXPECT_EQ(messages(logs.raw()), expected);
}

}  // namespace
}  // namespace policytest
